#!/usr/bin/env python3
"""Prints how long the program takes from start to a painted page, and the
memory (resident set) of the running program: the host and WebKit's
processes. Runs on its own virtual display.

    CLARIMO_PROGRAM=build/clarimo python3 bench/window_startup.py [runs] [--reference]

With --reference, a bare WebKitGTK window (bench/bare_window.cpp, built here
with the machine's compiler) runs in turn with the program, measured the same
way: the machine's load moves both alike, so the difference between the two
is what the program and its page add to WebKitGTK's own start.
"""

import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "webdriver"))
from clarimo_wd import VirtualDisplay, isolated_environment  # noqa: E402


def memory_kib(pid):
    """Resident set and proportional set (shared pages split between their
    users) of one process."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Rss", "Pss"):
                values[key] = int(rest.split()[0])
    return values.get("Rss", 0), values.get("Pss", 0)


def process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), name))
    with open(f"/proc/{root}/comm") as f:
        tree, stack = [], [(root, f.read().strip())]
    while stack:
        pid, name = stack.pop()
        tree.append((pid, name))
        stack.extend(children.get(pid, []))
    return tree


class WindowPixels:
    """Reads a window's pixels straight from the X server (libX11 through
    ctypes): one look costs about a millisecond, where a screenshot through
    ImageMagick costs several hundred and would hide the time it measures."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window not yet viewable answers XGetImage with BadMatch, which
        # Xlib's own handler would turn into an exit.
        self._ignore = _ERROR_HANDLER(lambda display, event: 0)
        self.x11.XSetErrorHandler(self._ignore)
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the display {display_name}")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def has_accent(self, window, width=600, height=120):
        """True when the top left of the window shows the page's accent
        colour (#af1b5a, the word mark's last letters), i.e. the page has
        been painted."""
        image = self.x11.XGetImage(self.display, int(window), 0, 20, width, height, 0xFFFFFFFF, 2)
        if not image:
            return False  # not mapped yet
        try:
            info = image.contents
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        finally:
            self.x11.XFree(info.data)
            self.x11.XFree(image)
        # The glyphs' inner pixels carry the colour exactly (blue, green, red, pad).
        return b"\x5a\x1b\xaf" in data


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def one_run(program):
    with tempfile.TemporaryDirectory(prefix="clarimo-bench-") as temp:
        display = VirtualDisplay((2200, 1700))
        env = isolated_environment(temp, display.name)
        try:
            start = time.monotonic()
            proc = subprocess.Popen([program], env=env, cwd=temp, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            window = None
            while window is None:
                found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                        str(proc.pid), "--name", "^Clarimo$"], env=env,
                                       capture_output=True, text=True).stdout.split()
                window = found[0] if found else None
            shown = time.monotonic() - start
            pixels = WindowPixels(display.name)
            try:
                while not pixels.has_accent(window):
                    time.sleep(0.01)
            finally:
                pixels.close()
            paint = time.monotonic() - start
            time.sleep(3)  # let the page settle before reading memory
            tree = process_tree(proc.pid)
            memory = [(name, *memory_kib(pid)) for pid, name in tree]
            proc.terminate()
            proc.wait(30)
            return shown, paint, memory
        finally:
            display.stop()


def build_reference(folder):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bare_window.cpp")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
                           check=True, capture_output=True, text=True).stdout.split()
    binary = os.path.join(folder, "bare_window")
    subprocess.run(["c++", "-O2", "-o", binary, source, *flags], check=True)
    return binary


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    program = os.path.abspath(os.environ.get("CLARIMO_PROGRAM", "build/clarimo"))
    args = [a for a in sys.argv[1:] if a != "--reference"]
    runs = int(args[0]) if args else 3
    with tempfile.TemporaryDirectory(prefix="clarimo-bench-reference-") as folder:
        programs = [("program", program)]
        if "--reference" in sys.argv[1:]:
            programs.append(("bare window", build_reference(folder)))
        print(f"load average before: {load_average()}")
        paints = {label: [] for label, _ in programs}
        for n in range(runs):
            for label, path in programs:
                shown, paint, memory = one_run(path)
                paints[label].append(paint)
                rss = sum(r for _, r, _ in memory)
                pss = sum(p for _, _, p in memory)
                parts = ", ".join(f"{name} {r / 1024:.0f}/{p / 1024:.0f}" for name, r, p in memory)
                print(f"{label} run {n + 1}: window mapped {shown:.2f} s, page painted by "
                      f"{paint:.2f} s memory RSS {rss / 1024:.0f} MiB, "
                      f"PSS {pss / 1024:.0f} MiB (RSS/PSS MiB: {parts})")
        print(f"load average after: {load_average()}")
        for label, times in paints.items():
            print(f"{label}: page painted by {statistics.median(times):.2f} s (median of "
                  f"{len(times)}; {min(times):.2f}-{max(times):.2f} s)")


if __name__ == "__main__":
    main()
