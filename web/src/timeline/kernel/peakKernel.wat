;; Peak buckets, four lanes at a time: folds buckets of 32 samples into
;; their running minimum and maximum. pmin(a, b) is "b < a ? b : a" and pmax(a, b)
;; "a < b ? b : a", the strict fold of the plain loop, so NaN never enters and
;; the values equal the plain loop's; only the sign of a zero could depend on
;; the lane order, and every stored value is normalised by adding +0.
(module
  ;; Two pages: 64 KiB of samples at 0, then the minima and maxima of one chunk.
  (memory (export "memory") 2)

  ;; fold(src, count, mins, maxs): for k below count, folds the 32 samples at
  ;; src + 128 k into the f32 at mins + 4 k and the f32 at maxs + 4 k.
  (func (export "fold") (param $src i32) (param $count i32) (param $mins i32) (param $maxs i32)
    (local $end i32)
    (local $v v128) (local $lo0 v128) (local $lo1 v128) (local $hi0 v128) (local $hi1 v128)
    (local.set $end (i32.add (local.get $mins) (i32.shl (local.get $count) (i32.const 2))))
    (block $done
      (loop $bucket
        (br_if $done (i32.ge_u (local.get $mins) (local.get $end)))
        ;; Two chains per extreme, both starting from the stored value, which is never NaN.
        (local.set $lo0 (v128.load32_splat (local.get $mins)))
        (local.set $lo1 (local.get $lo0))
        (local.set $hi0 (v128.load32_splat (local.get $maxs)))
        (local.set $hi1 (local.get $hi0))
    (local.set $v (v128.load offset=0 (local.get $src)))
    (local.set $lo0 (f32x4.pmin (local.get $lo0) (local.get $v)))
    (local.set $hi0 (f32x4.pmax (local.get $hi0) (local.get $v)))
    (local.set $v (v128.load offset=16 (local.get $src)))
    (local.set $lo1 (f32x4.pmin (local.get $lo1) (local.get $v)))
    (local.set $hi1 (f32x4.pmax (local.get $hi1) (local.get $v)))
    (local.set $v (v128.load offset=32 (local.get $src)))
    (local.set $lo0 (f32x4.pmin (local.get $lo0) (local.get $v)))
    (local.set $hi0 (f32x4.pmax (local.get $hi0) (local.get $v)))
    (local.set $v (v128.load offset=48 (local.get $src)))
    (local.set $lo1 (f32x4.pmin (local.get $lo1) (local.get $v)))
    (local.set $hi1 (f32x4.pmax (local.get $hi1) (local.get $v)))
    (local.set $v (v128.load offset=64 (local.get $src)))
    (local.set $lo0 (f32x4.pmin (local.get $lo0) (local.get $v)))
    (local.set $hi0 (f32x4.pmax (local.get $hi0) (local.get $v)))
    (local.set $v (v128.load offset=80 (local.get $src)))
    (local.set $lo1 (f32x4.pmin (local.get $lo1) (local.get $v)))
    (local.set $hi1 (f32x4.pmax (local.get $hi1) (local.get $v)))
    (local.set $v (v128.load offset=96 (local.get $src)))
    (local.set $lo0 (f32x4.pmin (local.get $lo0) (local.get $v)))
    (local.set $hi0 (f32x4.pmax (local.get $hi0) (local.get $v)))
    (local.set $v (v128.load offset=112 (local.get $src)))
    (local.set $lo1 (f32x4.pmin (local.get $lo1) (local.get $v)))
    (local.set $hi1 (f32x4.pmax (local.get $hi1) (local.get $v)))
        (local.set $lo0 (f32x4.pmin (local.get $lo0) (local.get $lo1)))
        (local.set $hi0 (f32x4.pmax (local.get $hi0) (local.get $hi1)))
        ;; Across the lanes: swap halves, then neighbours.
        (local.set $lo0 (f32x4.pmin (local.get $lo0)
          (i8x16.shuffle 8 9 10 11 12 13 14 15 0 1 2 3 4 5 6 7 (local.get $lo0) (local.get $lo0))))
        (local.set $lo0 (f32x4.pmin (local.get $lo0)
          (i8x16.shuffle 4 5 6 7 0 1 2 3 12 13 14 15 8 9 10 11 (local.get $lo0) (local.get $lo0))))
        (local.set $hi0 (f32x4.pmax (local.get $hi0)
          (i8x16.shuffle 8 9 10 11 12 13 14 15 0 1 2 3 4 5 6 7 (local.get $hi0) (local.get $hi0))))
        (local.set $hi0 (f32x4.pmax (local.get $hi0)
          (i8x16.shuffle 4 5 6 7 0 1 2 3 12 13 14 15 8 9 10 11 (local.get $hi0) (local.get $hi0))))
        (f32.store (local.get $mins) (f32.add (f32x4.extract_lane 0 (local.get $lo0)) (f32.const 0)))
        (f32.store (local.get $maxs) (f32.add (f32x4.extract_lane 0 (local.get $hi0)) (f32.const 0)))
        (local.set $src (i32.add (local.get $src) (i32.const 128)))
        (local.set $mins (i32.add (local.get $mins) (i32.const 4)))
        (local.set $maxs (i32.add (local.get $maxs) (i32.const 4)))
        (br $bucket)))))
