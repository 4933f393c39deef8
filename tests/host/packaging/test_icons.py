"""The packaging icons in icons/: five PNGs with alpha at the sizes desktops
use, each the application icon's picture.

    test_icons.py --icons icons --app-icon web/public/app-icon.png
"""

import struct
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "integration"))
from harness import run_suite  # noqa: E402

ARGS = None
SIZES = (32, 64, 128, 256, 512)
# Mean absolute difference per channel (0 to 255, colours weighted by their
# alpha) from the application icon scaled down. Drawing each size from the
# vector differs from scaling the bitmap by about 3 at 32 px; a mirrored
# icon differs by about 20.
TOLERANCE = 6


def png_header(path):
    """Width, height, bit depth and colour type from a PNG's IHDR chunk."""
    data = path.read_bytes()[:33]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    width, height, depth, colour_type = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour_type


def rgba(path, *operations):
    """The picture as 8-bit RGBA bytes, after ImageMagick's operations."""
    return subprocess.run(["convert", str(path), *operations, "-depth", "8", "RGBA:-"],
                          capture_output=True, check=True).stdout


def difference(a, b):
    assert len(a) == len(b)
    total = 0.0
    for i in range(0, len(a), 4):
        alpha_a, alpha_b = a[i + 3], b[i + 3]
        total += abs(alpha_a - alpha_b)
        for c in range(3):
            total += abs(a[i + c] * alpha_a - b[i + c] * alpha_b) / 255
    return total / len(a)


class IconsTest(unittest.TestCase):
    def icon(self, size):
        return Path(ARGS.icons) / f"{size}x{size}.png"

    def test_five_pngs_with_alpha_at_their_sizes(self):
        self.assertEqual(sorted(p.name for p in Path(ARGS.icons).iterdir()),
                         sorted(f"{s}x{s}.png" for s in SIZES))
        for size in SIZES:
            with self.subTest(size=size):
                # 8 bits per channel, colour type 6: RGBA.
                self.assertEqual(png_header(self.icon(size)), (size, size, 8, 6))
                pixels = rgba(self.icon(size))
                centre = (size // 2 * size + size // 2) * 4
                self.assertEqual((pixels[3], pixels[centre + 3]), (0, 255), "corners clear, middle opaque")

    def test_each_is_the_application_icons_picture(self):
        for size in SIZES:
            with self.subTest(size=size):
                expected = rgba(ARGS.app_icon, "-resize", f"{size}x{size}!")
                self.assertLess(difference(expected, rgba(self.icon(size))), TOLERANCE)
                # At this size the comparison still tells a different picture apart.
                self.assertGreater(difference(expected, rgba(self.icon(size), "-flop")), TOLERANCE)


def main():
    run_suite(sys.modules[__name__], "--icons", "--app-icon")


if __name__ == "__main__":
    main()
