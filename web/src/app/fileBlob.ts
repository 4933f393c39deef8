// A saved file travels as a Blob, but the host needs its bytes. Reading a large
// Blob back is slow in WebKit (its data is handed to another process), so a
// Blob made here remembers the bytes it was made from. The bytes must not
// change after the Blob is made.
const madeFrom = new WeakMap<Blob, Uint8Array<ArrayBuffer>>();

/** A Blob of `bytes` that `blobBytes` answers without reading it back. */
export function fileBlob(bytes: Uint8Array<ArrayBuffer>, type: string): Blob {
  const blob = new Blob([bytes], { type });
  madeFrom.set(blob, bytes);
  return blob;
}

/** The bytes of any Blob: those it was made from when `fileBlob` made it, else read. */
export async function blobBytes(blob: Blob): Promise<Uint8Array<ArrayBuffer>> {
  return madeFrom.get(blob) ?? new Uint8Array(await blob.arrayBuffer());
}
