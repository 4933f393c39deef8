// Markup of the two side-panel bodies, the Clip Inspector and the Track
// Mixer, as pure string builders. Every name is escaped where it enters the
// markup; values enter as plain numbers, so the sliders show them by position.
import { escapeHtml } from '../editor/text';
import type { Clip, Track } from '../model/types';

export const noClipMarkup = '<p>Select a waveform clip to edit its gain, position and fades.</p>';
export const noTrackMarkup = '<p>Click a track header (or a clip) to select a track.</p>';

function slider(id: string, min: number, max: number, step: number, value: number): string {
  return `<input id="${id}" type="range" min="${min}" max="${max}" step="${step}" value="${value}">`;
}

export function clipInspectorMarkup(track: Track, clip: Clip): string {
  const name = escapeHtml(clip.name);
  return [
    `<div class="field">Clip <b title="${name}">${name}</b></div>`,
    `<div class="field">Track <b>${escapeHtml(track.name)}</b></div>`,
    `<label class="field">Start (sec) <input id="clipStart" type="number" min="0" step="0.1" value="${clip.start.toFixed(2)}"></label>`,
    `<label class="field">Gain ${slider('clipGain', 0, 2, 0.01, clip.gain)}</label>`,
    `<label class="field">Fade in ${slider('fadeIn', 0, clip.duration, 0.05, clip.fadeIn)}</label>`,
    `<label class="field">Fade out ${slider('fadeOut', 0, clip.duration, 0.05, clip.fadeOut)}</label>`,
    '<button class="gel danger wide" id="deleteClip">Delete selected clip</button>',
  ].join('');
}

/** The swap row lists every other track of `tracks` in track order; it is left out when there is none. */
export function trackMixerMarkup(track: Track, tracks: readonly Track[]): string {
  const others = tracks.filter((t) => t.id !== track.id);
  const swapRow = others.length
    ? '<div class="trackops"><select id="swapWith">' +
      others.map((t) => `<option value="${t.id}">${escapeHtml(t.name)}</option>`).join('') +
      '</select><button class="gel" id="tSwap">⇅ Swap</button></div>'
    : '';
  return [
    `<div class="field col">Track name <input id="trackName" type="text" value="${escapeHtml(track.name)}"></div>`,
    `<label class="field">Volume ${slider('trackGain', 0, 2, 0.01, track.gain)}</label>`,
    `<label class="field">Pan L / R ${slider('trackPan', -1, 1, 0.01, track.pan)}</label>`,
    '<div class="trackops"><button class="gel" id="tUp">▲ Move Up</button><button class="gel" id="tDown">▼ Move Down</button></div>',
    swapRow,
    '<button class="gel danger wide" id="tDelete">Delete Track</button>',
  ].join('');
}
