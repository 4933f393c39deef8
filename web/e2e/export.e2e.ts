// Export WAV and Save Project in Chromium, downloads captured. The exported
// file is read back by Python's wave module, an independent reader, and its
// format, length and sample levels are checked against the mix as specified.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { expect, test, type Download, type Page } from '@playwright/test';
import { importTones } from './fixtures/session';

/**
 * Python prints the format as the wave module sees it and each channel's
 * frames, little-endian 16-bit in base64 (a JSON list of numbers takes seconds).
 */
const reader = `
import array, base64, json, os, sys, wave
with wave.open(sys.argv[1], 'rb') as w:
    info = {'channels': w.getnchannels(), 'sampleWidth': w.getsampwidth(), 'sampleRate': w.getframerate(),
            'frames': w.getnframes(), 'compression': w.getcomptype()}
    samples = array.array('h', w.readframes(w.getnframes()))
if sys.byteorder == 'big':
    samples.byteswap()
info['fileBytes'] = os.path.getsize(sys.argv[1])
info['left'] = base64.b64encode(samples[0::2].tobytes()).decode()
info['right'] = base64.b64encode(samples[1::2].tobytes()).decode()
print(json.dumps(info))
`;

interface WavRead {
  channels: number;
  sampleWidth: number;
  sampleRate: number;
  frames: number;
  compression: string;
  fileBytes: number;
  left: Int16Array;
  right: Int16Array;
}

/** The samples in base64 as 16-bit integers (the test machines are little-endian). */
function int16s(base64: string): Int16Array {
  const bytes = Buffer.from(base64, 'base64');
  return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
}

function readWav(path: string): WavRead {
  const info = JSON.parse(execFileSync('python3', ['-c', reader, path], { encoding: 'utf8', maxBuffer: 1 << 28 }));
  return { ...info, left: int16s(info.left), right: int16s(info.right) };
}

const rate = 44100;
const level = (sample: number) => sample / 32767;

/** Mean level of a channel between two times, seconds. */
function mean(channel: Int16Array, from: number, to: number): number {
  const part = channel.slice(Math.round(from * rate), Math.round(to * rate));
  return level(part.reduce((a, b) => a + b, 0) / part.length);
}

/** RMS of a channel's deviation from its mean between two times: a tone's amplitude / √2. */
function swing(channel: Int16Array, from: number, to: number): number {
  const m = mean(channel, from, to) * 32767;
  const part = channel.slice(Math.round(from * rate), Math.round(to * rate));
  return level(Math.sqrt(part.reduce((a, b) => a + (b - m) ** 2, 0) / part.length));
}

/** Time of the first frame at or beyond a level. */
function firstAt(channel: Int16Array, threshold: number): number {
  return channel.findIndex((s) => level(s) >= threshold) / rate;
}

/** Presses a track header's mute or solo button; track counts from 0, top row first. */
async function toggle(page: Page, track: number, act: 'mute' | 'solo'): Promise<void> {
  const button = page.locator('#tracks .track').nth(track).locator(`[data-act=${act}]`);
  await button.click();
  await expect(button).toHaveClass(/\bon\b/);
}

/** Compression 0 % and the limiter off: the chain then passes levels unchanged. */
async function neutralMaster(page: Page): Promise<void> {
  await page.locator('#comp').fill('0');
  await page.locator('#limiter').uncheck();
}

async function exportAndRead(page: Page): Promise<{ wav: WavRead; download: Download }> {
  const downloaded = page.waitForEvent('download');
  await page.click('#export');
  const download = await downloaded;
  await expect(page.locator('#status')).toHaveText(`WAV mix exported successfully · Downloads/${download.suggestedFilename()}`);
  return { wav: readWav(await download.path()), download };
}

test.beforeEach(async ({ page }) => {
  // Each test decodes real files, renders offline and reads the file back in
  // a child process: on a shared machine that outlasts the default timeout.
  test.slow();
  await page.goto('./');
  await expect(page.locator('#status')).toHaveText('Ready for your first track');
});

test('the file is stereo 16-bit PCM at 44.1 kHz, exactly header and frames, named after the session', async ({ page }) => {
  await importTones(page, { 'a.wav': { seconds: 1.1, frequency: 440, amplitude: 0.3 } });
  const { wav, download } = await exportAndRead(page);
  expect(download.suggestedFilename()).toBe('Untitled Session.wav');
  expect({ ...wav, left: undefined, right: undefined }).toEqual({
    channels: 2,
    sampleWidth: 2,
    sampleRate: 44100,
    frames: 48511,
    compression: 'NONE',
    fileBytes: 44 + 4 * 48511,
    left: undefined,
    right: undefined,
  });
});

test.describe('from the first frame', () => {
  const masters: [string, (page: Page) => Promise<void>][] = [
    ['the default master settings', async () => {}],
    ['compression 0 % and the limiter off', neutralMaster],
  ];
  for (const [settings, setMaster] of masters) {
    test(`a tone at 0 s sounds at the chain's steady level from its first frame, with ${settings}`, async ({ page }) => {
      await importTones(page, { 'tone.wav': { seconds: 2, frequency: 1000, amplitude: 10 ** (-30 / 20) } });
      await setMaster(page);
      const { wav } = await exportAndRead(page);

      // Windows of whole periods of the 1 kHz tone, each against the level it settles at.
      const windows = [[0, 0.01], [0.01, 0.05], [0.05, 0.1], [0.1, 0.2], [0.2, 0.5]];
      for (const channel of [wav.left, wav.right]) {
        const steady = swing(channel, 1, 1.9);
        const db = windows.map(([from, to]) => 20 * Math.log10(swing(channel, from, to) / steady));
        // Within 0.05 dB: a fresh chain that is heard at once starts some 25 dB low and takes 0.2 s to settle.
        expect(db).toEqual(windows.map(() => expect.closeTo(0, 1)));
      }
    });
  }
});

test.describe('a master chain later than its allowance', () => {
  // A delay patched in after the limiter, in every offline chain the page builds.
  const cases: [string, number, string][] = [
    ['beyond the allowance', 8820, 'Export failed: Error: the master chain delays the mix by more than 4410 frames'],
    ['beyond what the probe can see', 44100, 'Export failed: Error: no impulse came out of the master chain within 22050 frames, so its delay is unknown'],
  ];
  for (const [name, frames, status] of cases) {
    test(`fails the export instead of cutting the mix: ${name}`, async ({ page }) => {
      await importTones(page, { 'a.wav': { seconds: 1, frequency: 440, amplitude: 0.3 } });
      await page.evaluate((delayFrames) => {
        const connect = AudioNode.prototype.connect as (this: AudioNode, destination: AudioNode) => AudioNode;
        DynamicsCompressorNode.prototype.connect = function (this: AudioNode, destination: AudioNode) {
          if (!(this.context instanceof OfflineAudioContext) || destination instanceof DynamicsCompressorNode) {
            return connect.call(this, destination);
          }
          const delay = new DelayNode(this.context, { delayTime: delayFrames / this.context.sampleRate, maxDelayTime: 2 });
          connect.call(this, delay);
          return connect.call(delay, destination);
        } as typeof AudioNode.prototype.connect;
      }, frames);
      const downloads: Download[] = [];
      page.on('download', (d) => downloads.push(d));
      await page.click('#export');
      await expect(page.locator('#status')).toHaveText(status);
      expect(downloads).toEqual([]);
    });
  }
});

test('two tones on two tracks sound at their clip gain × track gain, panned by the equal-power law', async ({ page }) => {
  await importTones(page, {
    'dc.wav': { seconds: 2, frequency: 0, amplitude: 0.5, channels: 1 },
    'tone.wav': { seconds: 2, frequency: 441, amplitude: 0.5, channels: 1 },
  });
  await page.evaluate(() => {
    const [dc, tone] = window.__qrvlAudio!.tracks;
    Object.assign(dc, { gain: 0.5, pan: -0.5 });
    dc.clips[0].gain = 0.8;
    Object.assign(tone, { gain: 0.8, pan: 0.5 });
    tone.clips[0].gain = 0.5;
  });
  await neutralMaster(page);
  const { wav } = await exportAndRead(page);

  // A mono source at pan p goes left by cos and right by sin of (p + 1) / 2 × π / 2.
  const dc = 0.5 * 0.8 * 0.5;
  const tone = 0.5 * 0.5 * 0.8;
  const [dcLeft, dcRight] = [Math.cos((0.25 * Math.PI) / 2), Math.sin((0.25 * Math.PI) / 2)];
  const [toneLeft, toneRight] = [Math.cos((0.75 * Math.PI) / 2), Math.sin((0.75 * Math.PI) / 2)];
  expect(wav.frames).toBe(88200);
  expect(mean(wav.left, 0.5, 1.5)).toBeCloseTo(dc * dcLeft, 3);
  expect(mean(wav.right, 0.5, 1.5)).toBeCloseTo(dc * dcRight, 3);
  expect(swing(wav.left, 0.5, 1.5)).toBeCloseTo((tone * toneLeft) / Math.SQRT2, 3);
  expect(swing(wav.right, 0.5, 1.5)).toBeCloseTo((tone * toneRight) / Math.SQRT2, 3);
});

test('a 1 s fade-in rises linearly from silence to the full level', async ({ page }) => {
  await importTones(page, { 'dc.wav': { seconds: 2, frequency: 0, amplitude: 0.5 } });
  await page.evaluate(() => (window.__qrvlAudio!.tracks[0].clips[0].fadeIn = 1));
  await neutralMaster(page);
  const { wav } = await exportAndRead(page);

  const full = mean(wav.left, 1.2, 1.8);
  expect(full).toBeCloseTo(0.5, 3);
  expect(Math.abs(level(wav.left[0]))).toBeLessThan(0.001);
  const crossings = [0.25, 0.5, 0.75, 0.99].map((q) => firstAt(wav.left, q * full));
  // The file is not late: the first quarter is reached at 0.25 s, within a frame or so.
  expect(Math.abs(crossings[0] - 0.25)).toBeLessThan(0.0002);
  // Equal steps in level take equal time: the ramp is a straight line.
  expect(crossings).toEqual([
    expect.closeTo(0.25, 3),
    expect.closeTo(0.5, 3),
    expect.closeTo(0.75, 3),
    expect.closeTo(0.99, 3),
  ]);
});

// Where a clip's start lands a hair above a whole frame (0.5 s of warm-up
// included, 2.2 s is 97020.00000000001 frames), the engine starts the source
// on that frame but its first scheduled gain one frame later.
const fadedStarts = [0.1, 0.7, 1.1, 1.7, 2.2, 2.9, 3.3, 3.7, 4.2345];

test('every faded-in clip starts from silence on its first frame, wherever its start lands', async ({ page }) => {
  // Clips of constant level 0.05, 0.3 s long with a 0.2 s fade-in, on one track with gaps between them.
  await page.evaluate(({ r, starts }) => {
    const buffer = new AudioBuffer({ length: 0.3 * r, numberOfChannels: 2, sampleRate: r });
    for (let c = 0; c < 2; c++) buffer.getChannelData(c).fill(0.05);
    window.__qrvlAudio!.ingestBuffers([{ name: 'dc', buffer }]);
    const track = window.__qrvlAudio!.tracks[0];
    const [clip] = track.clips;
    track.clips = starts.map((start, i) => ({ ...clip, id: 1000 + i, start, fadeIn: 0.2 }));
  }, { r: rate, starts: fadedStarts });
  await neutralMaster(page);
  const { wav } = await exportAndRead(page);

  const full = 0.05 * 32767;
  // From 2 ms before each start to 1 ms into its fade, where the fade is still below 0.6 % of full level.
  const heads = fadedStarts.map((start) => {
    const head = wav.left.slice(Math.round((start - 0.002) * rate), Math.round((start + 0.001) * rate));
    return [start, Math.max(...Array.from(head, Math.abs))];
  });
  expect(heads.filter(([, peak]) => peak > Math.ceil(full * 0.006))).toEqual([]);
  // Each clip is there, on time: half-way through its fade at half its level.
  expect(fadedStarts.map((start) => mean(wav.left, start + 0.099, start + 0.101))).toEqual(
    fadedStarts.map(() => expect.closeTo(0.025, 3)),
  );
});

test('overlapping clips on one track crossfade over their overlap', async ({ page }) => {
  await importTones(page, {
    'a.wav': { seconds: 2, frequency: 0, amplitude: 0.6 },
    'b.wav': { seconds: 2, frequency: 0, amplitude: 0.2 },
  });
  // B moves onto A's track, starting 0.5 s before A ends.
  await page.evaluate(() => {
    const [first, second] = window.__qrvlAudio!.tracks;
    const b = second.clips.pop()!;
    b.start = 1.5;
    first.clips.push(b);
  });
  await neutralMaster(page);
  const { wav } = await exportAndRead(page);

  expect(wav.frames).toBe(3.5 * rate);
  const at = (t: number) => mean(wav.left, t - 0.002, t + 0.002);
  // A alone from the very first frames, B alone after the overlap.
  expect([0.002, 1, 3].map(at)).toEqual([0.6, 0.6, 0.2].map((v) => expect.closeTo(v, 3)));
  // Inside the overlap the two fades sum to one straight line from 0.6 at its
  // start down to 0.2 at its end: mid-way each clip is at half its level,
  // 0.3 + 0.1, not the 0.8 of a plain mix.
  expect([1.6, 1.75, 1.9].map(at)).toEqual([0.52, 0.4, 0.28].map((v) => expect.closeTo(v, 3)));
});

test('the file is the session as heard: an impulse at 0 s at frame 0, a clip ending at the end whole', async ({ page }) => {
  // Left: a single sample at 0 s. Right: a clip of 0.25 whose last 10 ms step up to 0.5 and end with the session.
  await page.evaluate((r) => {
    const frames = 2 * r;
    const impulse = new AudioBuffer({ length: frames, numberOfChannels: 1, sampleRate: r });
    impulse.getChannelData(0)[0] = 0.8;
    const step = new AudioBuffer({ length: frames, numberOfChannels: 1, sampleRate: r });
    step.getChannelData(0).fill(0.25).fill(0.5, frames - r / 100);
    window.__qrvlAudio!.ingestBuffers([{ name: 'impulse', buffer: impulse }, { name: 'step', buffer: step }]);
    const [left, right] = window.__qrvlAudio!.tracks;
    left.pan = -1;
    right.pan = 1;
  }, rate);
  await neutralMaster(page);
  const { wav } = await exportAndRead(page);

  expect(wav.frames).toBe(2 * rate);
  const loudest = wav.left.reduce((at, s, i) => (Math.abs(s) > Math.abs(wav.left[at]) ? i : at), 0);
  // Whole, on frame 0: the chain's delay is taken out and it passes the first frame at its settled level.
  expect(loudest).toBe(0);
  expect(level(wav.left[0])).toBeCloseTo(0.8, 3);
  expect(mean(wav.right, 1.5, 1.98)).toBeCloseTo(0.25, 2);
  // The last 10 ms of the clip, all of them in the file.
  const last = wav.right.slice(-rate / 100 + 1);
  expect(Math.min(...Array.from(last, level))).toBeGreaterThan(0.45);
});

test.describe('mute and solo', () => {
  test('a muted track is silent, yet its clips count for the length', async ({ page }) => {
    await importTones(page, {
      'short.wav': { seconds: 1, frequency: 0, amplitude: 0.5 },
      'long.wav': { seconds: 3, frequency: 0, amplitude: 0.3 },
    });
    await toggle(page, 1, 'mute');
    await neutralMaster(page);
    const { wav } = await exportAndRead(page);

    expect(wav.frames).toBe(3 * rate);
    expect(mean(wav.left, 0.2, 0.8)).toBeCloseTo(0.5, 3);
    expect(wav.left.slice(1.2 * rate).every((s) => s === 0)).toBe(true);
  });

  test('a soloed track alone sounds, and every clip counts for the length', async ({ page }) => {
    await importTones(page, {
      'other.wav': { seconds: 3, frequency: 0, amplitude: 0.2 },
      'solo.wav': { seconds: 1, frequency: 0, amplitude: 0.5 },
    });
    await toggle(page, 1, 'solo');
    await neutralMaster(page);
    const { wav } = await exportAndRead(page);

    expect(wav.frames).toBe(3 * rate);
    expect(mean(wav.right, 0.2, 0.8)).toBeCloseTo(0.5, 3);
    expect(wav.right.slice(1.2 * rate).every((s) => s === 0)).toBe(true);
  });
});

test.describe('in a browser', () => {
  test('exporting twice gives two downloads, each reported under Downloads/', async ({ page }) => {
    await importTones(page, { 'a.wav': { seconds: 0.5, frequency: 220, amplitude: 0.4 } });
    const first = await exportAndRead(page);
    const second = await exportAndRead(page);
    expect([first.download.suggestedFilename(), second.download.suggestedFilename()]).toEqual([
      'Untitled Session.wav',
      'Untitled Session.wav',
    ]);
    expect(second.wav.left).toEqual(first.wav.left);
  });

  test('saving twice gives two manifests of the session, reported under Downloads/', async ({ page }) => {
    await importTones(page, { 'Kick "808".wav': { seconds: 0.5, frequency: 60, amplitude: 0.4 } });
    const names: string[] = [];
    for (let i = 0; i < 2; i++) {
      const downloaded = page.waitForEvent('download');
      await page.click('#save');
      const download = await downloaded;
      names.push(download.suggestedFilename());
      await expect(page.locator('#status')).toHaveText(
        'Session manifest saved (Downloads/Untitled Session.quorvel.json). Keep your original audio!',
      );
      const manifest = JSON.parse(readFileSync(await download.path(), 'utf8'));
      expect(manifest).toEqual({
        name: 'Untitled Session',
        tracks: [
          {
            id: expect.any(Number),
            name: 'Audio 1',
            color: '#f3a44b',
            mute: false,
            solo: false,
            gain: 1,
            pan: 0,
            clips: [
              {
                id: expect.any(Number),
                name: 'Kick "808"',
                start: 0,
                offset: 0,
                duration: 0.5,
                gain: 1,
                fadeIn: 0,
                fadeOut: 0,
                reverse: false,
              },
            ],
          },
        ],
        note: 'Session manifest only. Keep your original audio files; reimport to restore waveforms.',
      });
    }
    expect(names).toEqual(['Untitled Session.quorvel.json', 'Untitled Session.quorvel.json']);
  });

  test('with no tracks, Export WAV does nothing and Save Project saves an empty session', async ({ page }) => {
    const downloads: Download[] = [];
    page.on('download', (d) => downloads.push(d));
    // With no tracks the export returns before its first status, within the click.
    await page.click('#export');
    await expect(page.locator('#status')).toHaveText('Ready for your first track');
    const saved = page.waitForEvent('download');
    await page.click('#save');
    const manifest = JSON.parse(readFileSync(await (await saved).path(), 'utf8'));
    expect(manifest.tracks).toEqual([]);
    await expect(page.locator('#status')).toHaveText(
      'Session manifest saved (Downloads/Untitled Session.quorvel.json). Keep your original audio!',
    );
    expect(downloads.map((d) => d.suggestedFilename())).toEqual(['Untitled Session.quorvel.json']);
  });
});
