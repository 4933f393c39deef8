// Calls that cross from one concern into another that is wired at start-up.
// Each starts as a no-op so a module can be used (and tested) on its own;
// buildApp installs the real implementations once, in one place.
export interface ConfirmOptions {
  ok?: string;
  cancel?: string;
  danger?: boolean;
  title?: string;
}

export interface Hooks {
  /** Rebuilds the timeline and the side panels from the state. */
  render(): void;
  /** Re-plans live playback from the current position (no-op unless playing). */
  rescheduleLive(): void;
  /** Brings every live track bus to its effective gain (no-op unless playing). */
  applyTrackLevels(): void;
  /** Fits the whole timeline into the view and reports on the status line. */
  zoomToFit(): void;
  /** Rebuilds the Clip Inspector and Track Mixer. */
  renderInspector(): void;
  /** Pointer-down on a clip element. */
  beginClipDrag(event: PointerEvent, clip: HTMLElement): void;
  /** Pointer-down on a track header. */
  beginTrackDrag(event: PointerEvent, header: HTMLElement): void;
  /** Ends a clip drag without committing it ("Drag cancelled"). */
  cancelClipDrag(): void;
  /** Asks a yes/no question in a sheet. */
  confirm(message: string, options?: ConfirmOptions): Promise<boolean>;
}

function noHooks(): Hooks {
  return {
    render() {},
    rescheduleLive() {},
    applyTrackLevels() {},
    zoomToFit() {},
    renderInspector() {},
    beginClipDrag() {},
    beginTrackDrag() {},
    cancelClipDrag() {},
    confirm: async () => false,
  };
}

export const hooks: Hooks = noHooks();

export function wireHooks(implementations: Partial<Hooks>): void {
  Object.assign(hooks, implementations);
}

/** Back to the no-ops; for tests only. */
export function resetHooks(): void {
  Object.assign(hooks, noHooks());
}
