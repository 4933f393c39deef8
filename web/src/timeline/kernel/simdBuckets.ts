// The vectorised bucket reduction: a small WebAssembly SIMD module (see
// peakKernel.wat) folds whole 32-frame buckets. Samples are copied into its
// memory a chunk at a time, so the copy stays in cache. Where WebAssembly or
// its SIMD is missing, nothing is folded and the caller's plain loop does all.
import { peakKernelBase64 } from './peakKernelBytes';

interface PeakKernel {
  memory: WebAssembly.Memory;
  fold(src: number, count: number, mins: number, maxs: number): void;
}

/** Frames per bucket, fixed by the kernel. */
const bucketFrames = 32;
/** Buckets per chunk: 64 KiB of samples, the kernel memory's first page. */
const chunkBuckets = 512;
const srcByte = 0;
const minsByte = chunkBuckets * bucketFrames * 4;
const maxsByte = minsByte + chunkBuckets * 4;

let kernel: PeakKernel | null | undefined;

function loadKernel(): PeakKernel | null {
  if (kernel === undefined) {
    try {
      const bytes = Uint8Array.from(atob(peakKernelBase64), (c) => c.charCodeAt(0));
      // The module is tiny, so compiling it synchronously is allowed on the main thread.
      kernel = new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports as unknown as PeakKernel;
    } catch {
      kernel = null;
    }
  }
  return kernel;
}

/**
 * Folds buckets 0…whole-1 of every channel into min/max (which hold each
 * bucket's running values); false, with nothing folded, when no kernel runs here.
 */
export function foldWholeBuckets(channels: readonly Float32Array[], min: Float32Array, max: Float32Array, whole: number): boolean {
  const k = loadKernel();
  if (!k) return false;
  const buffer = k.memory.buffer;
  const src = new Float32Array(buffer, srcByte, chunkBuckets * bucketFrames);
  const mins = new Float32Array(buffer, minsByte, chunkBuckets);
  const maxs = new Float32Array(buffer, maxsByte, chunkBuckets);
  for (let b0 = 0; b0 < whole; b0 += chunkBuckets) {
    const count = Math.min(chunkBuckets, whole - b0);
    mins.set(min.subarray(b0, b0 + count));
    maxs.set(max.subarray(b0, b0 + count));
    for (const data of channels) {
      src.set(data.subarray(b0 * bucketFrames, (b0 + count) * bucketFrames));
      k.fold(srcByte, count, minsByte, maxsByte);
    }
    min.set(mins.subarray(0, count), b0);
    max.set(maxs.subarray(0, count), b0);
  }
  return true;
}
