#!/usr/bin/env python3
"""Renders the icon's SVG drawings into the PNG sizes that the window's icon is made of.

The window cannot read SVG without Qt's SVG module, so it carries these renditions; run this
after changing an SVG and commit both. Sizes with a drawing of their own (parvex-16.svg,
parvex-24.svg: every edge on a whole pixel, so that menus show crisp lines) are rendered from
it, all others from parvex.svg. Draws with librsvg and cairo (Debian's librsvg2-2), the SVG
renderer of most Linux desktops, through ctypes.
Usage: scripts/render-icons.py
"""
import ctypes
import ctypes.util
import pathlib
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)
ICONS = pathlib.Path(__file__).resolve().parent.parent / "app" / "icons"
CAIRO_FORMAT_ARGB32 = 0


class Rectangle(ctypes.Structure):
    _fields_ = [(name, ctypes.c_double) for name in ("x", "y", "width", "height")]


def load(name):
    path = ctypes.util.find_library(name)
    if path is None:
        sys.exit(f"render-icons: lib{name} not found; install librsvg2-2")
    return ctypes.CDLL(path)


def main():
    rsvg = load("rsvg-2")
    cairo = load("cairo")
    gobject = load("gobject-2.0")
    gobject.g_object_unref.argtypes = [ctypes.c_void_p]
    rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
    rsvg.rsvg_handle_new_from_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    rsvg.rsvg_handle_render_document.argtypes = [
        ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(Rectangle), ctypes.c_void_p]
    cairo.cairo_image_surface_create.restype = ctypes.c_void_p
    cairo.cairo_create.restype = ctypes.c_void_p
    cairo.cairo_create.argtypes = [ctypes.c_void_p]
    cairo.cairo_destroy.argtypes = [ctypes.c_void_p]
    cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    cairo.cairo_surface_destroy.argtypes = [ctypes.c_void_p]

    for size in SIZES:
        source = ICONS / f"parvex-{size}.svg"
        if not source.exists():
            source = ICONS / "parvex.svg"
        handle = rsvg.rsvg_handle_new_from_file(str(source).encode(), None)
        if not handle:
            sys.exit(f"render-icons: cannot read {source}")
        surface = cairo.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)
        context = cairo.cairo_create(surface)
        if not rsvg.rsvg_handle_render_document(handle, context, Rectangle(0, 0, size, size), None):
            sys.exit(f"render-icons: cannot draw {source}")
        target = ICONS / f"parvex-{size}.png"
        if cairo.cairo_surface_write_to_png(surface, str(target).encode()) != 0:
            sys.exit(f"render-icons: cannot write {target}")
        cairo.cairo_destroy(context)
        cairo.cairo_surface_destroy(surface)
        gobject.g_object_unref(handle)
        print(f"wrote {target} from {source.name}")


if __name__ == "__main__":
    main()
