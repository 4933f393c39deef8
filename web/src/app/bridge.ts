// The desktop host's script bridge as the page sees it. It is looked up once,
// when the script loads: the shell injects it at document start, so a bridge
// that is missing then is missing for the page's whole life.

export interface HostEvent {
  event: string;
  payload: unknown;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface HostBridge {
  /** Resolves with the host's JSON answer, rejects with its plain-text message. */
  invoke(command: string, args?: object | ArrayBuffer | Uint8Array, options?: InvokeOptions): Promise<unknown>;
  /** Resolves with the function that stops listening. */
  listen?(event: string, handler: (event: HostEvent) => void): Promise<() => void>;
}

declare global {
  interface Window {
    qrvlHost?: Partial<HostBridge>;
  }
}

/** The bridge when it offers its invoke operation, else null (an ordinary browser). */
export function findHostBridge(win: Window): HostBridge | null {
  const candidate = win.qrvlHost;
  return candidate && typeof candidate.invoke === 'function' ? (candidate as HostBridge) : null;
}

export const hostBridge: HostBridge | null = findHostBridge(window);

/** True exactly when the page runs inside the desktop host. */
export const inApp: boolean = hostBridge !== null;

/** Hands the call unchanged to the bridge; only meaningful when inApp. */
export function invokeHost(command: string, args?: object | ArrayBuffer | Uint8Array, options?: InvokeOptions): Promise<unknown> {
  if (!hostBridge) return Promise.reject(new Error('No desktop host'));
  return hostBridge.invoke(command, args, options);
}

/** Listens for a host event when the bridge can listen; otherwise does nothing. */
export async function listenHost(event: string, handler: (event: HostEvent) => void): Promise<(() => void) | null> {
  if (!hostBridge || typeof hostBridge.listen !== 'function') return null;
  return hostBridge.listen(event, handler);
}
