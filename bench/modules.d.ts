// Module shapes the benchmarks import that come without type declarations.
declare module '*?inline' {
  const text: string;
  export default text;
}

declare module 'audiobuffer-to-wav' {
  export default function audioBufferToWav(buffer: AudioBuffer, options?: { float32?: boolean }): ArrayBuffer;
}
