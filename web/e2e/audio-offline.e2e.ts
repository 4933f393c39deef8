// The graph builder and the master chain rendered offline by Chromium's own
// audio engine, and measured: envelopes and levels are checked on real
// samples, not on the calls that produced them.
import { expect, test, type Page } from '@playwright/test';
import { moduleBundle } from './fixtures/bundle';

let bundle: Promise<string>;
test.beforeAll(() => {
  bundle = moduleBundle('engine', [
    ['schedulePlayback', 'audio/schedule'],
    ['buildMasterChain', 'audio/master'],
    ['state', 'editor/state'],
  ]);
});

async function withEngine(page: Page): Promise<void> {
  await page.goto('./');
  await page.addScriptTag({ content: await bundle });
}

interface ClipSpec {
  start: number;
  duration: number;
  fadeIn?: number;
  fadeOut?: number;
  gain?: number;
}

interface TrackSpec {
  mute?: boolean;
  solo?: boolean;
  gain?: number;
  clips: ClipSpec[];
}

interface RenderSpec {
  tracks: TrackSpec[];
  from: number;
  seconds: number;
  /** Through a master chain with these settings; straight to the destination when absent. */
  master?: { compPercent: number; limiterOn: boolean; masterLevel: number };
}

/**
 * Renders a session of constant-level (1.0) stereo clips offline at 44.1 kHz
 * and returns the left channel, sampled every 10 ms, and its overall peak.
 */
async function render(page: Page, spec: RenderSpec): Promise<{ every10ms: number[]; peak: number }> {
  return page.evaluate(async ({ tracks, from, seconds, master }) => {
    type Engine = {
      schedulePlayback(ctx: BaseAudioContext, destination: AudioNode, tracks: unknown[], from: number): unknown;
      buildMasterChain(ctx: BaseAudioContext, destination: AudioNode): { input: AudioNode };
      state: Record<string, unknown>;
    };
    const engine = (window as unknown as { engine: Engine }).engine;
    const rate = 44100;
    const ctx = new OfflineAudioContext(2, Math.round(seconds * rate), rate);
    let id = 1;
    const session = tracks.map((t) => ({
      id: id++,
      name: 'Audio',
      color: '#f3a44b',
      mute: t.mute ?? false,
      solo: t.solo ?? false,
      gain: t.gain ?? 1,
      pan: 0,
      clips: t.clips.map((c) => {
        const buffer = new AudioBuffer({ numberOfChannels: 2, length: Math.ceil(c.duration * rate), sampleRate: rate });
        buffer.getChannelData(0).fill(1);
        buffer.getChannelData(1).fill(1);
        return { id: id++, name: 'DC', buffer, offset: 0, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false, ...c };
      }),
    }));
    let destination: AudioNode = ctx.destination;
    if (master) {
      Object.assign(engine.state, master);
      destination = engine.buildMasterChain(ctx, ctx.destination).input;
    }
    engine.schedulePlayback(ctx, destination, session, from);
    const left = (await ctx.startRendering()).getChannelData(0);
    const every10ms: number[] = [];
    for (let i = 0; i < left.length; i += rate / 100) every10ms.push(left[i]);
    let peak = 0;
    for (const v of left) peak = Math.max(peak, Math.abs(v));
    return { every10ms, peak };
  }, spec);
}

test.describe('offline rendering of the graph', () => {
  test.beforeEach(async ({ page }) => withEngine(page));

  test('a 1 s fade-in starts at 0.0001 and reaches 1 after 1 s, linearly', async ({ page }) => {
    const { every10ms } = await render(page, { tracks: [{ clips: [{ start: 0, duration: 2, fadeIn: 1 }] }], from: 0, seconds: 1.5 });
    expect(every10ms[0]).toBeCloseTo(0.0001, 4);
    expect(every10ms[25]).toBeCloseTo(0.25, 2);
    expect(every10ms[50]).toBeCloseTo(0.5, 2);
    expect(every10ms[100]).toBeCloseTo(1, 3);
    expect(every10ms[140]).toBeCloseTo(1, 6);
  });

  test('starting inside a fade-out ramps straight down to the clip end, with no hold at 1', async ({ page }) => {
    // A 4 s clip with a 2 s fade-out, played from 3 s: half-way down its fade.
    const { every10ms, peak } = await render(page, {
      tracks: [{ clips: [{ start: 0, duration: 4, fadeOut: 2 }] }],
      from: 3,
      seconds: 1.5,
    });
    expect(every10ms[0]).toBeCloseTo(0.5, 3);
    expect(every10ms[50]).toBeCloseTo(0.25, 2);
    expect(every10ms[99]).toBeLessThan(0.01);
    expect(every10ms[110]).toBe(0);
    expect(peak).toBeLessThanOrEqual(0.5 + 1e-6);
  });

  test('overlapping fades rise to where they meet and fall from there, without a jump', async ({ page }) => {
    const { every10ms, peak } = await render(page, {
      tracks: [{ clips: [{ start: 0, duration: 1.5, fadeIn: 1, fadeOut: 1 }] }],
      from: 0,
      seconds: 1.6,
    });
    expect(every10ms[25]).toBeCloseTo(0.25, 2);
    expect(every10ms[75]).toBeCloseTo(0.75, 2);
    expect(every10ms[125]).toBeCloseTo(0.25, 2);
    expect(peak).toBeLessThan(0.751);
    const steps = every10ms.slice(1).map((v, i) => Math.abs(v - every10ms[i]));
    expect(Math.max(...steps)).toBeLessThan(0.011);
  });

  test('a clip that begins later sounds from its start; clip and track gains multiply', async ({ page }) => {
    const { every10ms } = await render(page, {
      tracks: [{ gain: 0.5, clips: [{ start: 0.5, duration: 1, gain: 0.5 }] }],
      from: 0,
      seconds: 2,
    });
    expect(every10ms[40]).toBe(0);
    expect(every10ms[60]).toBeCloseTo(0.25, 6);
    expect(every10ms[160]).toBe(0);
  });

  test('offline, muted and soloed-out tracks are left out', async ({ page }) => {
    const muted = await render(page, { tracks: [{ mute: true, clips: [{ start: 0, duration: 1 }] }], from: 0, seconds: 0.5 });
    expect(muted.peak).toBe(0);
    const soloed = await render(page, {
      tracks: [{ solo: true, gain: 0.25, clips: [{ start: 0, duration: 1 }] }, { clips: [{ start: 0, duration: 1 }] }],
      from: 0,
      seconds: 0.5,
    });
    expect(soloed.every10ms[20]).toBeCloseTo(0.25, 6);
  });

  test('through the master chain: neutral settings pass the level, the master level scales it, 0 silences', async ({
    page,
  }) => {
    const tracks = [{ gain: 0.5, clips: [{ start: 0, duration: 2 }] }];
    const neutral = await render(page, { tracks, from: 0, seconds: 1, master: { compPercent: 0, limiterOn: false, masterLevel: 1 } });
    expect(neutral.every10ms[80]).toBeCloseTo(0.5, 2);
    const scaled = await render(page, { tracks, from: 0, seconds: 1, master: { compPercent: 0, limiterOn: false, masterLevel: 1.5 } });
    expect(scaled.every10ms[80]).toBeCloseTo(0.75, 2);
    const silent = await render(page, { tracks, from: 0, seconds: 1, master: { compPercent: 0, limiterOn: false, masterLevel: 0 } });
    expect(silent.peak).toBe(0);
  });

  test('the limiter pulls a full-scale signal down; switched off it passes it', async ({ page }) => {
    const tracks = [{ clips: [{ start: 0, duration: 2 }] }];
    const limited = await render(page, { tracks, from: 0, seconds: 1, master: { compPercent: 0, limiterOn: true, masterLevel: 1 } });
    const open = await render(page, { tracks, from: 0, seconds: 1, master: { compPercent: 0, limiterOn: false, masterLevel: 1 } });
    // The engine adds its own make-up gain after the limiter's -1 dB threshold at 20:1.
    expect(open.every10ms[80]).toBeCloseTo(1, 3);
    expect(limited.every10ms[80]).toBeLessThan(0.97);
    expect(limited.every10ms[80]).toBeGreaterThan(0.85);
  });
});
