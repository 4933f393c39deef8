"""What a user sees: pixels of a rectangle of the X screen, read straight from
the X server with XGetImage (a few hundred microseconds for a small
rectangle, so polling does not load the machine the way screenshot tools do).
"""

import ctypes
import ctypes.util
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_ALL_PLANES = 0xFFFFFFFFFFFFFFFF
_Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
_x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class Screen:
    """A connection to one X display for reading its root window's pixels."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._root = _x11.XDefaultRootWindow(self._display)

    def grab(self, x, y, width, height):
        """The rectangle's pixels as bytes, four per pixel (the server's 24-bit depth in 32-bit units)."""
        image = _x11.XGetImage(self._display, self._root, x, y, width, height, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            info = image.contents
            rows = [ctypes.string_at(info.data + row * info.bytes_per_line, width * 4) for row in range(height)]
            return b"".join(rows)
        finally:
            _x11.XDestroyImage(image)

    def clear(self):
        """Paints the root window black: without a window manager, a closed window's pixels stay on the root
        until something paints over them, and would pass for the next program's."""
        _x11.XSetWindowBackground(self._display, self._root, 0)
        _x11.XClearWindow(self._display, self._root)
        _x11.XSync(self._display, 0)

    def close(self):
        _x11.XCloseDisplay(self._display)


def settled(screen, region, timeout=120):
    """The rectangle's pixels once they show something (not one flat colour, as a window is before its page
    paints) and hold still for 0.5 s."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        pixels = screen.grab(*region)
        if pixels == last and len(set(pixels[i:i + 3] for i in range(0, len(pixels), 4))) > 8:
            return pixels
        last = pixels
        time.sleep(0.5)
    raise RuntimeError(f"the screen at {region} never settled on a picture")


def matches(pixels, reference, tolerance=24, share=0.98):
    """Whether nearly every pixel is within `tolerance` of the reference in each channel (text edges may differ
    by a little from one paint to the next). Stops at the first pixel too many that differs."""
    if pixels == reference:
        return True
    allowed = int((1 - share) * (len(pixels) // 4))
    for i in range(0, len(pixels), 4):
        if max(abs(pixels[i] - reference[i]), abs(pixels[i + 1] - reference[i + 1]),
               abs(pixels[i + 2] - reference[i + 2])) > tolerance:
            allowed -= 1
            if allowed < 0:
                return False
    return True
