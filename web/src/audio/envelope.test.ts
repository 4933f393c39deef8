import { describe, expect, it } from 'vitest';
import type { PlanEntry } from '../model/types';
import { applyAutomation, envelopeFloor, envelopeSteps, type AutomationStep } from './envelope';
import { FakeParam } from './fakeAudio';

function entry(fields: Partial<PlanEntry>): PlanEntry {
  return { tid: 1, cid: 2, when: 0, offset: 0, length: 4, into: 0, fadeIn: 0, fadeOut: 0, startGain: 1, ...fields };
}

const set = (value: number, time: number): AutomationStep => ({ call: 'setValueAtTime', value, time });
const ramp = (value: number, time: number): AutomationStep => ({ call: 'linearRampToValueAtTime', value, time });

describe('envelopeSteps', () => {
  it.each<[string, Partial<PlanEntry>, number, AutomationStep[]]>([
    ['no fades: full level from the start', {}, 2, [set(1, 2)]],
    ['1 s fade-in from the clip start', { fadeIn: 1, startGain: 0 }, 0, [set(envelopeFloor, 0), ramp(1, 1)]],
    [
      'starting 0.5 s into a 1 s fade-in',
      { fadeIn: 1, into: 0.5, length: 3.5, startGain: 0.5 },
      0.02,
      [set(0.5, 0.02), ramp(1, 0.52)],
    ],
    [
      'fade-out: hold 1 until it begins, then down to the floor at the end',
      { fadeOut: 1 },
      10,
      [set(1, 10), set(1, 13), ramp(envelopeFloor, 14)],
    ],
    [
      'starting inside the fade-out ramps straight down',
      { fadeOut: 2, into: 3, length: 1, startGain: 0.5 },
      0.02,
      [set(0.5, 0.02), ramp(envelopeFloor, 1.02)],
    ],
    [
      'both fades',
      { fadeIn: 1, fadeOut: 1, startGain: 0 },
      0,
      [set(envelopeFloor, 0), ramp(1, 1), set(1, 3), ramp(envelopeFloor, 4)],
    ],
    [
      'overlapping fades: up the fade-in until it meets the fade-out line, then down, without a jump',
      { fadeIn: 1, fadeOut: 1, length: 1.5, startGain: 0 },
      0,
      [set(envelopeFloor, 0), ramp(0.750025, 0.75), ramp(envelopeFloor, 1.5)],
    ],
    [
      'starting inside both overlapping fades, above the fade-out line: straight down',
      { fadeIn: 2, fadeOut: 2, into: 1.5, length: 1, startGain: 0.75 },
      0,
      [set(0.75, 0), ramp(envelopeFloor, 1)],
    ],
    ['fades that just touch keep the hold', { fadeIn: 1, fadeOut: 1, length: 2, startGain: 0 }, 0, [set(envelopeFloor, 0), ramp(1, 1), set(1, 1), ramp(envelopeFloor, 2)]],
    ['past the fade-in, before the fade-out', { fadeIn: 1, into: 2, length: 2, fadeOut: 0.5 }, 0, [set(1, 0), set(1, 1.5), ramp(envelopeFloor, 2)]],
  ])('%s', (_name, fields, at, steps) => {
    const result = envelopeSteps(entry(fields), at);
    expect(result).toHaveLength(steps.length);
    result.forEach((step, i) => {
      expect(step.call).toBe(steps[i].call);
      expect(step.value).toBeCloseTo(steps[i].value, 12);
      expect(step.time).toBeCloseTo(steps[i].time, 12);
    });
  });
});

describe('applyAutomation', () => {
  it('issues the calls in order on the parameter', () => {
    const param = new FakeParam(1);
    applyAutomation(param as unknown as AudioParam, [set(envelopeFloor, 0), ramp(1, 1), set(1, 3), ramp(envelopeFloor, 4)]);
    expect(param.calls).toEqual([
      ['setValueAtTime', envelopeFloor, 0],
      ['linearRampToValueAtTime', 1, 1],
      ['setValueAtTime', 1, 3],
      ['linearRampToValueAtTime', envelopeFloor, 4],
    ]);
  });
});
