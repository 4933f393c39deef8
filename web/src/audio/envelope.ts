// The gain envelope of one scheduled clip: its fades as automation of the
// envelope gain, worked out as a list of calls so the shape can be checked
// without an audio engine.
import type { PlanEntry } from '../model/types';

/** The envelope never reaches 0, so that its ramps stay well defined. */
export const envelopeFloor = 0.0001;

export type AutomationStep =
  | { call: 'setValueAtTime'; value: number; time: number }
  | { call: 'linearRampToValueAtTime'; value: number; time: number };

/**
 * The automation for a plan entry whose sound starts at context time `at`:
 * start at the envelope value of the start point, ramp up through what is left
 * of the fade-in, hold 1 until the fade-out (unless playback starts inside it)
 * and ramp down to the floor as the sound ends.
 */
export function envelopeSteps(entry: PlanEntry, at: number): AutomationStep[] {
  const steps: AutomationStep[] = [
    { call: 'setValueAtTime', value: Math.max(envelopeFloor, entry.startGain), time: at },
  ];
  if (entry.fadeIn > entry.into) {
    steps.push({ call: 'linearRampToValueAtTime', value: 1, time: at + entry.fadeIn - entry.into });
  }
  if (entry.fadeOut > 0) {
    const holdEnd = at + entry.length - entry.fadeOut;
    if (holdEnd > at) steps.push({ call: 'setValueAtTime', value: 1, time: holdEnd });
    steps.push({ call: 'linearRampToValueAtTime', value: envelopeFloor, time: at + entry.length });
  }
  return steps;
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
