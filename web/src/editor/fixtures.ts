// Test set-up for editor code: a fresh state, a status line to read, and
// hooks that record the outward calls in order. Needs the happy-dom environment.
import { wireHooks, resetHooks, type ConfirmOptions } from './hooks';
import { resetState } from './state';

export interface EditorProbe {
  /** Outward calls in order: "render", "rescheduleLive", "confirm". */
  calls: string[];
  /** The questions asked, with their options. */
  questions: [string, ConfirmOptions | undefined][];
  /** The status line's text. */
  status(): string;
  /** What the next confirmation sheet answers (a rejection stands for a failed sheet). */
  answer: boolean | Error;
}

export function freshEditor(): EditorProbe {
  resetState();
  resetHooks();
  document.body.innerHTML = '<span id="status"></span>';
  const probe: EditorProbe = {
    calls: [],
    questions: [],
    status: () => document.getElementById('status')!.textContent ?? '',
    answer: false,
  };
  wireHooks({
    render: () => void probe.calls.push('render'),
    rescheduleLive: () => void probe.calls.push('rescheduleLive'),
    confirm: async (message, options) => {
      probe.calls.push('confirm');
      probe.questions.push([message, options]);
      if (probe.answer instanceof Error) throw probe.answer;
      return probe.answer;
    },
  });
  return probe;
}
