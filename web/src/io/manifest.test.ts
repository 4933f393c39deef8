import { describe, expect, it } from 'vitest';
import { makeClip, makeTrack } from '../model/fixtures';
import { buildManifest, manifestBytes, manifestText } from './manifest';

const note = '"note": "Session manifest only. Keep your original audio files; reimport to restore waveforms."';

describe('manifestText', () => {
  it('writes an empty session with "[]" on the tracks line and no final newline', () => {
    expect(manifestText(buildManifest('Untitled Session', []))).toBe(
      ['{', '  "name": "Untitled Session",', '  "tracks": [],', `  ${note}`, '}'].join('\n'),
    );
  });

  it('writes every track and clip member in record order, without the audio', () => {
    const audio = { duration: 3, sampleRate: 48000, numberOfChannels: 2 } as unknown as AudioBuffer;
    const tracks = [
      makeTrack({
        id: 1,
        mute: true,
        gain: 0.5,
        pan: -1,
        clips: [
          makeClip({ id: 2, name: 'Kick', buffer: audio, start: 12.345678, offset: 1e-7, duration: 2, gain: 1e21, fadeIn: 0.5 }),
          makeClip({ id: 5, name: 'Kick copy', buffer: audio, start: NaN, duration: Infinity, fadeOut: -Infinity }),
        ],
      }),
      makeTrack({ id: 3, name: 'Audio 2', color: '#6bccd5', solo: true, pan: 0.25 }),
    ];
    expect(manifestText(buildManifest('Demo', tracks))).toBe(
      `{
  "name": "Demo",
  "tracks": [
    {
      "id": 1,
      "name": "Audio 1",
      "color": "#f3a44b",
      "mute": true,
      "solo": false,
      "gain": 0.5,
      "pan": -1,
      "clips": [
        {
          "id": 2,
          "name": "Kick",
          "start": 12.345678,
          "offset": 1e-7,
          "duration": 2,
          "gain": 1e+21,
          "fadeIn": 0.5,
          "fadeOut": 0,
          "reverse": false
        },
        {
          "id": 5,
          "name": "Kick copy",
          "start": null,
          "offset": 0,
          "duration": null,
          "gain": 1,
          "fadeIn": 0,
          "fadeOut": null,
          "reverse": false
        }
      ]
    },
    {
      "id": 3,
      "name": "Audio 2",
      "color": "#6bccd5",
      "mute": false,
      "solo": true,
      "gain": 1,
      "pan": 0.25,
      "clips": []
    }
  ],
  ${note}
}`,
    );
  });

  it.each([
    ['a quotation mark', 'Say "hi"', '"Say \\"hi\\""'],
    ['a backslash', 'C:\\mix', '"C:\\\\mix"'],
    ['a line break', 'two\nlines', '"two\\nlines"'],
    ['the short control escapes', '\b\t\n\f\r', '"\\b\\t\\n\\f\\r"'],
    ['other control characters, in lower-case hex', '\u0001\u001f', '"\\u0001\\u001f"'],
    ['a lone high surrogate', 'a\ud83db', '"a\\ud83db"'],
    ['a lone low surrogate', '\udead', '"\\udead"'],
    ['non-ASCII letters and a surrogate pair, as themselves', 'Café Ørsted 日本 🎵', '"Café Ørsted 日本 🎵"'],
    ['characters JSON need not escape', '/ \u007f \u2028 <>&\'', '"/ \u007f \u2028 <>&\'"'],
  ])('escapes %s only where JSON demands it, in session, track and clip names', (_, name, written) => {
    const text = manifestText(buildManifest(name, [makeTrack({ name, clips: [makeClip({ name })] })]));
    expect(text.split('\n').filter((line) => line.includes('"name"'))).toEqual([
      `  "name": ${written},`,
      `      "name": ${written},`,
      `          "name": ${written},`,
    ]);
  });
});

describe('manifestBytes', () => {
  it('encodes UTF-8 without a byte-order mark, keeping lone surrogates as escapes', () => {
    const bytes = manifestBytes(buildManifest('é\ud800', []));
    expect(bytes[0]).toBe(0x7b);
    expect(bytes.at(-1)).toBe(0x7d);
    const head = '{\n  "name": "';
    expect(Array.from(bytes.subarray(head.length, head.length + 9))).toEqual([
      0xc3, 0xa9, ...Array.from('\\ud800"', (ch) => ch.charCodeAt(0)),
    ]);
    expect(new TextDecoder('utf-8', { fatal: true }).decode(bytes)).toBe(manifestText(buildManifest('é\ud800', [])));
  });
});
