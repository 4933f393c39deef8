// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { FakeAnalyser } from './fakeAudio';
import { meterWidth, peakLevel, setMeters } from './meters';

describe('meterWidth', () => {
  it.each([
    ['silence', 0, 0],
    ['below the floor', 0.001, 0],
    ['-48 dBFS', 10 ** (-48 / 20), 0],
    ['-24 dBFS', 10 ** (-24 / 20), 50],
    ['-12 dBFS', 10 ** (-12 / 20), 75],
    ['-6 dBFS', 10 ** (-6 / 20), 87.5],
    ['0 dBFS', 1, 100],
    ['over full scale', 2, 100],
  ])('%s', (_name, peak, width) => {
    expect(meterWidth(peak)).toBeCloseTo(width, 9);
  });
});

describe('peakLevel', () => {
  it('is the largest absolute sample of the latest block, 0 for silence', () => {
    const analyser = new FakeAnalyser();
    const buffer = new Float32Array(8);
    analyser.samples = Float32Array.from([0.1, -0.7, 0.3]);
    expect(peakLevel(analyser as unknown as AnalyserNode, buffer)).toBeCloseTo(0.7, 6);
    analyser.samples = new Float32Array(0);
    expect(peakLevel(analyser as unknown as AnalyserNode, buffer)).toBe(0);
  });
});

describe('setMeters', () => {
  it('writes unrounded widths to both fills and tolerates a missing one', () => {
    document.body.innerHTML = '<div id="meterL"></div>';
    setMeters(10 ** (-6 / 20), 1);
    expect(parseFloat(document.getElementById('meterL')!.style.width)).toBeCloseTo(87.5, 6);
    document.body.innerHTML = '<div id="meterL"></div><div id="meterR"></div>';
    setMeters(10 ** (-30 / 20), 0);
    expect(document.getElementById('meterL')!.style.width).toBe(`${meterWidth(10 ** (-30 / 20))}%`);
    expect(document.getElementById('meterR')!.style.width).toBe('0%');
  });
});
