// Export WAV and Save Project in Chromium, downloads captured. The exported
// file is read back by Python's wave module, an independent reader, and its
// format, length and sample levels are checked against the mix as specified.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { expect, test, type Download, type Page } from '@playwright/test';
import { toneWav, writeAudioFiles, type ToneSpec } from './fixtures/audio';

/** Python prints the format as the wave module sees it and every frame. */
const reader = `
import array, json, os, sys, wave
with wave.open(sys.argv[1], 'rb') as w:
    info = {'channels': w.getnchannels(), 'sampleWidth': w.getsampwidth(), 'sampleRate': w.getframerate(),
            'frames': w.getnframes(), 'compression': w.getcomptype()}
    samples = array.array('h', w.readframes(w.getnframes()))
if sys.byteorder == 'big':
    samples.byteswap()
info['fileBytes'] = os.path.getsize(sys.argv[1])
info['left'] = samples[0::2].tolist()
info['right'] = samples[1::2].tolist()
print(json.dumps(info))
`;

interface WavRead {
  channels: number;
  sampleWidth: number;
  sampleRate: number;
  frames: number;
  compression: string;
  fileBytes: number;
  left: number[];
  right: number[];
}

function readWav(path: string): WavRead {
  return JSON.parse(execFileSync('python3', ['-c', reader, path], { encoding: 'utf8', maxBuffer: 1 << 28 }));
}

const rate = 44100;
const level = (sample: number) => sample / 32767;

/** Mean level of a channel between two times, seconds. */
function mean(channel: number[], from: number, to: number): number {
  const part = channel.slice(Math.round(from * rate), Math.round(to * rate));
  return level(part.reduce((a, b) => a + b, 0) / part.length);
}

/** Imports generated files (one track each, clips at 0 s) and waits until all are clips. */
async function importTones(page: Page, tones: Record<string, ToneSpec>): Promise<void> {
  const files = Object.fromEntries(Object.entries(tones).map(([name, spec]) => [name, toneWav(spec)]));
  await page.setInputFiles('#files', writeAudioFiles(files));
  await expect(page.locator('#tracks .clip')).toHaveCount(Object.keys(tones).length);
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
