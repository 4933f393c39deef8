// The gain envelope of one scheduled clip: its fades as automation of the
// envelope gain, worked out as a list of calls so the shape can be checked
// without an audio engine.
import type { PlanEntry } from '../model/types';

/** The envelope's lowest level (-80 dB): fades start from it and end on it. */
export const envelopeFloor = 0.0001;

export type AutomationStep =
  | { call: 'setValueAtTime'; value: number; time: number }
  | { call: 'linearRampToValueAtTime'; value: number; time: number };

const setAt = (value: number, time: number): AutomationStep => ({ call: 'setValueAtTime', value, time });
const rampTo = (value: number, time: number): AutomationStep => ({ call: 'linearRampToValueAtTime', value, time });

/**
 * The automation for a plan entry whose sound starts at context time `at`:
 * start at the envelope value of the start point, ramp up through what is left
 * of the fade-in, hold 1 until the fade-out (unless playback starts inside it)
 * and ramp down to the floor as the sound ends.
 */
export function envelopeSteps(entry: PlanEntry, at: number): AutomationStep[] {
  const startGain = Math.max(envelopeFloor, entry.startGain);
  const end = at + entry.length;
  const fadeInEnd = entry.fadeIn > entry.into ? at + entry.fadeIn - entry.into : null;
  const fadeOutStart = entry.fadeOut > 0 ? end - entry.fadeOut : null;
  const steps = [setAt(startGain, at)];
  if (fadeInEnd !== null && fadeOutStart !== null && fadeOutStart < fadeInEnd) {
    steps.push(...overlappingFades(startGain, at, fadeInEnd, fadeOutStart, end));
    return steps;
  }
  if (fadeInEnd !== null) steps.push(rampTo(1, fadeInEnd));
  if (fadeOutStart !== null) {
    if (fadeOutStart > at) steps.push(setAt(1, fadeOutStart));
    steps.push(rampTo(envelopeFloor, end));
  }
  return steps;
}

/**
 * Fades that overlap (a short clip, or one crossfaded at both ends): the
 * envelope follows the lower of the two fade lines, rising until it meets the
 * fade-out and falling from there. Holding 1 from the fade-out's start would
 * hold the start level and then jump to full level part-way through the clip.
 */
function overlappingFades(
  startGain: number,
  at: number,
  fadeInEnd: number,
  fadeOutStart: number,
  end: number,
): AutomationStep[] {
  const fadeOut = (t: number) => 1 - ((1 - envelopeFloor) * (t - fadeOutStart)) / (end - fadeOutStart);
  const below = startGain - fadeOut(at);
  if (below >= 0) return [rampTo(envelopeFloor, end)];
  // The gap between the lines is linear in time: below 0 at `at`, above 0 at the fade-in's end.
  const above = 1 - fadeOut(fadeInEnd);
  const meet = at + ((fadeInEnd - at) * -below) / (above - below);
  return [rampTo(fadeOut(meet), meet), rampTo(envelopeFloor, end)];
}

/**
 * Shapes a clip's envelope gain for a sound that starts at `at`. The gain
 * holds the start value from the moment it is made: an engine starts a source
 * on the frame its start time lies a hair above, while the first step takes
 * effect a frame later, and that first frame would otherwise play at the
 * gain's default of 1, a click where a fade-in begins.
 */
export function applyEnvelope(param: AudioParam, entry: PlanEntry, at: number): void {
  const steps = envelopeSteps(entry, at);
  param.value = steps[0].value;
  applyAutomation(param, steps);
}

export function applyAutomation(param: AudioParam, steps: readonly AutomationStep[]): void {
  for (const step of steps) {
    switch (step.call) {
      case 'setValueAtTime':
        param.setValueAtTime(step.value, step.time);
        break;
      case 'linearRampToValueAtTime':
        param.linearRampToValueAtTime(step.value, step.time);
        break;
      default: {
        const unknown: never = step;
        throw new Error(`Unknown automation step ${JSON.stringify(unknown)}`);
      }
    }
  }
}
