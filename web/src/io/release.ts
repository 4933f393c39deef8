// Gives back the memory of a large buffer the page made for one job (an
// export's render and file bytes, an import's file bytes) the moment the job
// is done with it. Dropping the last reference is not enough: an idle page
// may not collect garbage for a long time, and an hour of audio is gigabytes.

/** Detaches the buffer, which frees its memory at once; its views then read as empty. */
export function releaseBuffer(buffer: ArrayBufferLike): void {
  // transfer(0) moves nothing into a new empty buffer and detaches this one.
  const own = buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer; detached?: boolean };
  if (!(buffer instanceof ArrayBuffer) || own.detached) return;
  try {
    own.transfer?.(0);
  } catch {
    // A buffer the engine will not let go is left to the garbage collector.
  }
}
