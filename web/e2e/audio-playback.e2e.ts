// Playback in Chromium's real audio engine, driven through the window's
// controls. A probe installed before the page loads counts the buffer sources
// the page creates and records every smoothed parameter change, so re-plans
// and level changes can be told apart from outside.
import { expect, test, type Page } from '@playwright/test';
import { toneWav, writeAudioFiles } from './fixtures/audio';

interface Probe {
  sources: number;
  /** Target values of setTargetAtTime, in call order. */
  smoothed: number[];
  /** The first node to connect to a live context's speakers: the master chain's output. */
  out: AudioNode | null;
}

function installProbe(): void {
  const probe: Probe = { sources: 0, smoothed: [], out: null };
  (window as unknown as { probe: Probe }).probe = probe;
  const connect = AudioNode.prototype.connect as (this: AudioNode, target: AudioNode, ...rest: number[]) => AudioNode;
  AudioNode.prototype.connect = function (this: AudioNode, target: AudioNode | AudioParam, ...rest: number[]) {
    if (target instanceof AudioDestinationNode && target.context instanceof AudioContext) probe.out ??= this;
    return connect.call(this, target as AudioNode, ...rest);
  } as typeof AudioNode.prototype.connect;
  const createSource = BaseAudioContext.prototype.createBufferSource;
  BaseAudioContext.prototype.createBufferSource = function (this: BaseAudioContext) {
    probe.sources++;
    return createSource.call(this);
  };
  const setTarget = AudioParam.prototype.setTargetAtTime;
  AudioParam.prototype.setTargetAtTime = function (this: AudioParam, value: number, time: number, constant: number) {
    probe.smoothed.push(value);
    return setTarget.call(this, value, time, constant);
  };
}

const probe = (page: Page) => page.evaluate(() => {
  const { sources, smoothed } = (window as unknown as { probe: Probe }).probe;
  return { sources, smoothed };
});
const play = (page: Page) => page.locator('#play');
const status = (page: Page) => page.locator('#status');
const meterWidth = (page: Page, id: string) => page.evaluate((el) => document.getElementById(el)!.style.width, id);

async function importTone(page: Page, seconds = 20): Promise<void> {
  await page.setInputFiles('#files', writeAudioFiles({ 'tone.wav': toneWav({ seconds, frequency: 440, amplitude: 0.8 }) }));
  await expect(page.locator('.clip')).toHaveCount(1);
}

test.beforeEach(async ({ page }) => {
  await page.addInitScript(installProbe);
  await page.goto('./');
  await expect(status(page)).toHaveText('Ready for your first track');
});

test('Play with no clip says so and changes nothing', async ({ page }) => {
  await page.locator('#addtrack').click();
  await play(page).click();
  await expect(status(page)).toHaveText('Import audio first');
  await expect(play(page)).not.toHaveClass(/\bon\b/);
  expect((await probe(page)).sources).toBe(0);
});

test('Play and Stop toggle the button; playhead and meters move, and the meters drop to 0 % on stop', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  expect(await play(page).innerHTML()).toBe('<span class="ico">■</span> Stop');
  await expect(page.locator('#time')).not.toHaveText('00:00.0');
  await expect.poll(() => meterWidth(page, 'meterL')).not.toMatch(/^(0%)?$/);
  await expect.poll(() => meterWidth(page, 'meterR')).not.toMatch(/^(0%)?$/);
  const line = await page.locator('.wavearea .playline').evaluate((el) => parseFloat(el.style.left));
  expect(line).toBeGreaterThan(0);

  await play(page).click();
  await expect(play(page)).not.toHaveClass(/\bon\b/);
  expect(await play(page).innerHTML()).toBe('<span class="ico">▶</span> Play');
  expect([await meterWidth(page, 'meterL'), await meterWidth(page, 'meterR')]).toEqual(['0%', '0%']);
  // The playhead stays where playback stopped, and the next Play resumes there.
  const stoppedAt = await page.locator('#time').textContent();
  expect(stoppedAt).not.toBe('00:00.0');
  await page.locator('#rewind').click();
  await expect(page.locator('#time')).toHaveText('00:00.0');
  await expect(play(page)).not.toHaveClass(/\bon\b/);
});

test('a master control while playing is smoothed live: seven changes and “ · live”', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  const before = (await probe(page)).smoothed.length;
  await page.locator('#low').evaluate((el: HTMLInputElement) => {
    el.value = '6';
    el.dispatchEvent(new Event('input'));
  });
  await expect(status(page)).toHaveText('Low EQ +6 dB · live');
  const after = await probe(page);
  // low and high (each on both channels), comp threshold and ratio, limiter threshold and ratio, level.
  expect(after.smoothed.slice(before)).toEqual([6, 6, 0, 0, -12, 3, -1, 20, 1]);

  await page.locator('#comp').evaluate((el: HTMLInputElement) => {
    el.value = '0';
    el.dispatchEvent(new Event('change'));
  });
  await expect(status(page)).toHaveText('Compression 0% (threshold 0.0 dB, ratio 1.0:1) · live');
});

test('a master control while stopped stays silent on the status line', async ({ page }) => {
  await page.locator('#master').evaluate((el: HTMLInputElement) => {
    el.value = '0.5';
    el.dispatchEvent(new Event('input'));
  });
  await expect(status(page)).toHaveText('Ready for your first track');
  expect((await probe(page)).smoothed).toEqual([]);
});

test('mute while playing changes only the bus gain; an edit while playing re-plans without stopping', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  const started = await probe(page);
  expect(started.sources).toBe(1);

  await page.locator('[data-act="mute"]').click();
  await expect(page.locator('[data-act="mute"]')).toHaveClass(/\bon\b/);
  const muted = await probe(page);
  expect(muted.sources).toBe(1);
  expect(muted.smoothed.slice(started.smoothed.length)).toEqual([0]);

  // Undo is an edit through the history: the graph is rebuilt, playback goes on.
  await page.locator('#undo').click();
  await expect(page.locator('[data-act="mute"]')).not.toHaveClass(/\bon\b/);
  expect((await probe(page)).sources).toBe(2);
  await expect(play(page)).toHaveClass(/\bon\b/);
  await expect(page.locator('#time')).not.toHaveText('00:00.0');
});

test('a click on a lane while playing seeks there and plays on', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  const lane = page.locator('.wavearea').first();
  const box = (await lane.boundingBox())!;
  const zoom = parseFloat((await page.locator('#zoomText').textContent())!);
  // Well inside the 20 s clip, 10 s from the lane's left edge.
  await lane.click({ position: { x: 10 * zoom, y: box.height - 8 } });
  await expect.poll(async () => (await probe(page)).sources).toBe(2);
  await expect(page.locator('#time')).toHaveText(/^00:1\d\.\d$/);
  await expect(play(page)).toHaveClass(/\bon\b/);
});

test('live, faded-in clips that start a hair above a frame start from silence on their first frame', async ({ page }) => {
  // An engine starts a source on a frame its start lies up to some 1e-4 frames above, and a
  // scheduled value a frame later. Where a start lands depends on the moment of Play: clips
  // 1e-5 frames past whole frames of the timeline lie a hair above often, not always, so there
  // are many of them. Each clip, of constant level 0.05, fades in over 0.015 s and out over
  // 0.01 s: the mix never jumps by more than the steeper fade moves it in a frame, unless a
  // clip starts at full level.
  const level = 0.05;
  const clips = 100;
  const every = 0.045;
  const rate = await page.evaluate(
    async ({ level, clips, every }) => {
      const rate = await (async () => {
        const ctx = new AudioContext();
        const r = ctx.sampleRate;
        await ctx.close();
        return r;
      })();
      const buffer = new AudioBuffer({ length: Math.round(0.03 * rate), numberOfChannels: 2, sampleRate: rate });
      for (let c = 0; c < 2; c++) buffer.getChannelData(c).fill(level);
      const audio = window.__qrvlAudio!;
      audio.ingestBuffers([{ name: 'dc', buffer }]);
      const track = audio.tracks[0];
      const [clip] = track.clips;
      track.clips = Array.from({ length: clips }, (_, i) => {
        const start = (Math.round((1 + every * i) * rate) + 1e-5) / rate;
        return { ...clip, id: 1000 + i, start, fadeIn: 0.015, fadeOut: 0.01 };
      });
      return rate;
    },
    { level, clips, every },
  );
  // Play builds the live chain on a fresh context; the copy of its output starts on it at once,
  // before the first clip (at 1 s on the timeline, 1.02 s on that context's clock).
  await play(page).click();
  await page.waitForFunction(() => (window as unknown as { probe: Probe }).probe.out !== null);
  const tappedAt = await page.evaluate(async () => {
    const out = (window as unknown as { probe: Probe }).probe.out!;
    const processor = `registerProcessor('tap', class extends AudioWorkletProcessor {
      process([input]) {
        if (input.length) this.port.postMessage(input[0].slice());
        return true;
      }
    });`;
    await out.context.audioWorklet.addModule(URL.createObjectURL(new Blob([processor], { type: 'text/javascript' })));
    const tap = new AudioWorkletNode(out.context, 'tap');
    const blocks: Float32Array[] = [];
    tap.port.onmessage = ({ data }) => blocks.push(data);
    out.connect(tap);
    tap.connect(out.context.destination);
    (window as unknown as { tapped: Float32Array[] }).tapped = blocks;
    return out.context.currentTime;
  });
  expect(tappedAt).toBeLessThan(1);
  // The mix copied so far, left channel: its jumps beyond the steeper fade's, and its rises through half the level.
  const heard = () =>
    page.evaluate(
      ({ level, limit }) => {
        const left = Float32Array.from((window as unknown as { tapped: Float32Array[] }).tapped.flatMap((b) => Array.from(b)));
        const jumps: [number, number][] = [];
        let rises = 0;
        for (let n = 1; n < left.length; n++) {
          if (Math.abs(left[n] - left[n - 1]) > limit) jumps.push([n, left[n] - left[n - 1]]);
          if (left[n - 1] < level / 2 && left[n] >= level / 2) rises++;
        }
        return { jumps, rises };
      },
      { level, limit: (1.5 * level) / (0.01 * rate) },
    );
  await expect.poll(async () => (await heard()).rises, { timeout: 30_000 }).toBeGreaterThanOrEqual(clips);
  const { jumps, rises } = await heard();
  expect(jumps).toEqual([]);
  // Every clip was heard once: a clip that starts at full level rises twice.
  expect(rises).toBe(clips);
});
