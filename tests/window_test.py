"""The real program's window on a virtual display: title, sizes, icon, the
page on screen, and a normal end when the window is closed or on SIGTERM."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

from clarimo_wd import Session, VirtualDisplay, isolated_environment, poll


def x(args, env):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=30,
                          check=True).stdout


def favicon_16_argb():
    """The 16-pixel image of the page's favicon.ico as 32-bit ARGB values."""
    path = os.path.join(os.environ["CLARIMO_SOURCE_DIR"], "web", "images", "favicon.ico")
    with open(path, "rb") as f:
        ico = f.read()
    count = struct.unpack_from("<H", ico, 4)[0]
    for i in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        if width == 16:
            png = ico[offset:offset + length]
            break
    pos, idat = 8, b""
    while pos < len(png):
        length, kind = struct.unpack_from(">I4s", png, pos)
        if kind == b"IDAT":
            idat += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, rows, prev = 64, [], bytearray(64)
    for y in range(16):
        kind, line = raw[y * 65], bytearray(raw[y * 65 + 1:(y + 1) * 65])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            paeth = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth)[kind]) & 255
        rows.append(line)
        prev = line
    pixels = []
    for line in rows:
        for i in range(0, stride, 4):
            r, g, b, a = line[i:i + 4]
            pixels.append((a << 24) | (r << 16) | (g << 8) | b)
    return pixels


def children_named(parent, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        if ppid == parent and comm == name:
            found.append(int(entry))
    return found


def send_delete_window(display, window):
    """What a window manager does when the user closes a window."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]

    dpy = xlib.XOpenDisplay(display.encode())
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    xlib.XFlush(dpy)
    xlib.XCloseDisplay(dpy)


class Program:
    """The program started on its own display, in a fresh HOME. Its waits end
    as soon as what they wait for is there; their limits leave room for a
    busy machine (the test command builds other trees beside these tests),
    where a start and a first paint can take well over half a minute."""

    def __init__(self, screen):
        self.temp = tempfile.mkdtemp(prefix="clarimo-window-")
        self.home = os.path.join(self.temp, "home")
        self.display = VirtualDisplay(screen)
        self.env = isolated_environment(self.temp, self.display.name)
        self.process = subprocess.Popen([os.environ["CLARIMO_PROGRAM"]], env=self.env,
                                        cwd=self.temp, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.window = self.find_window()

    def find_window(self, timeout=90):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(
                ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                 "--name", "^Clarimo$"], env=self.env, capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError("no Clarimo window: " + (self.process.communicate()[1] or ""))

    def geometry(self):
        out = x(["xwininfo", "-id", str(self.window)], self.env)
        values = dict(line.strip().split(": ", 1) for line in out.splitlines()
                      if line.strip().startswith(("Width:", "Height:")))
        return int(values["Width"]), int(values["Height"])

    def wait(self, timeout=60):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        return self.process.returncode

    def wait_for_painted_page(self, timeout=90):
        """Takes screenshots until the page is on screen (many colours, and the
        accent colour among them) or the timeout passes; returns the last
        shot's colour count and its share of accent-coloured pixels."""
        shot = os.path.join(self.temp, "shot.png")
        measured = None

        def painted():
            nonlocal measured
            x(["import", "-window", str(self.window), shot], self.env)
            colours = int(x(["identify", "-format", "%k", shot], self.env))
            accent = float(x(["convert", shot, "-fuzz", "12%", "-fill", "white", "-opaque",
                              "#af1b5a", "-fill", "black", "+opaque", "white", "-format",
                              "%[fx:mean]", "info:"], self.env))
            measured = (colours, accent)
            return colours > 500 and accent > 0

        try:
            poll(painted, timeout, interval=0.2, errors=subprocess.CalledProcessError)
        except TimeoutError:
            pass
        return measured

    def stderr_until(self, text, timeout=60):
        """Reads the program's error output as it comes until it holds `text`;
        returns what was read."""
        fd = self.process.stderr.fileno()
        os.set_blocking(fd, False)
        read = b""

        def arrived():
            nonlocal read
            read += os.read(fd, 65536)
            return text.encode() in read

        try:
            poll(arrived, timeout, what=text, errors=BlockingIOError)
        finally:
            os.set_blocking(fd, True)
        return read.decode(errors="replace")

    def files_in_home(self):
        return sorted(os.path.relpath(os.path.join(d, f), self.home)
                      for d, _, files in os.walk(self.home) for f in files)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.display.stop()
        shutil.rmtree(self.temp, ignore_errors=True)


class WindowTest(unittest.TestCase):
    def test_the_window_on_a_large_screen(self):
        program = Program((2200, 1700))
        try:
            env, window = program.env, str(program.window)
            self.assertEqual(x(["xprop", "-id", window, "-notype", "_NET_WM_NAME"], env).strip(),
                             '_NET_WM_NAME = "Clarimo"')
            self.assertEqual(program.geometry(), (1600, 1200))

            hints = x(["xprop", "-id", window, "WM_NORMAL_HINTS"], env)
            self.assertIn("program specified minimum size: 960 by 680", hints)
            self.assertNotIn("maximum size", hints)

            icon = x(["xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "-notype",
                      "_NET_WM_ICON"], env)
            values = [int(v) for v in icon.split("=", 1)[1].replace(",", " ").split()]
            self.assertEqual(values[:2], [16, 16])
            self.assertEqual(len(values), 2 + 256)
            self.assertEqual(values[2:], favicon_16_argb())

            # The page is painted: the screenshot holds the page's colours, not one flat fill.
            colours, accent = program.wait_for_painted_page()
            self.assertGreater(colours, 500)
            self.assertGreater(accent, 0.0, "no accent-coloured pixel on screen")

            # Resizing below the minimum stops at the minimum; there is no maximum.
            for asked, kept in [((500, 400), (960, 680)), ((2100, 1650), (2100, 1650))]:
                x(["xdotool", "windowsize", window, str(asked[0]), str(asked[1])], env)
                try:
                    poll(lambda: program.geometry() == kept, 10)
                except TimeoutError:
                    pass
                self.assertEqual(program.geometry(), kept, asked)

            send_delete_window(program.display.name, program.window)
            self.assertEqual(program.wait(), 0, program.process.stderr.read())
            # Ephemeral: nothing of the run is left under HOME.
            self.assertEqual(program.files_in_home(), [])
        finally:
            program.close()

    def test_the_window_fits_a_small_screen(self):
        program = Program((1280, 1024))
        try:
            self.assertEqual(program.geometry(), (1280, 1024))
        finally:
            program.close()

    def test_sigterm_ends_the_program_normally(self):
        program = Program((2200, 1700))
        try:
            program.process.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait(), 0)
        finally:
            program.close()

    def test_a_crashed_web_process_is_reported(self):
        program = Program((2200, 1700))
        try:
            web = poll(lambda: children_named(program.process.pid, "WebKitWebProces"), 20,
                       "a web process")
            # Killed while it starts, the web process takes WebKit's launcher down
            # with it (a WebKit abort, not ours): wait until the page is on screen.
            colours, accent = program.wait_for_painted_page()
            self.assertTrue(colours > 500 and accent > 0, "the page was never painted")
            os.kill(web[0], signal.SIGKILL)
            report = "Clarimo: the page's web process stopped (it crashed)"
            read = program.stderr_until(report)
            program.process.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait(), 0)
            self.assertIn(report, read + program.process.stderr.read())
        finally:
            program.close()


def corner_colour(window, env, shot):
    """The mean colour, as "r,g,b" of 0-255, of the 20x20 pixels at the
    bottom right of the window, as the X server holds them now."""
    x(["import", "-window", str(window), "-gravity", "SouthEast", "-crop", "20x20+4+4",
       "+repage", "-resize", "1x1!", shot], env)
    return x(["convert", shot, "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
              "info:"], env)


class FolderDialogTest(unittest.TestCase):
    """The real folder dialog (zenity) opened from the page of the test host."""

    def test_the_dialog_is_attached_and_the_window_lives_while_it_is_open(self):
        temp = tempfile.mkdtemp(prefix="clarimo-dialog-")
        try:
            with Session(cwd=temp) as s:
                env = s.env
                program = int(poll(lambda: x(["xdotool", "search", "--all", "--onlyvisible",
                                              "--name", "^Clarimo$"], env).split()[0], 30,
                                   "the program's window", errors=(subprocess.CalledProcessError,
                                                                   IndexError)))
                s.execute("""
                  window.__answers = [];
                  const note = (what) => (v) => window.__answers.push([what, v]);
                  window.clarimoHost.invoke('select_folder').then(
                      (v) => window.__answers.push(['select', v.root]), note('select failed'));
                  return true;""")
                dialog = int(poll(lambda: x(["xdotool", "search", "--all", "--onlyvisible",
                                             "--name", "^Selecciona una carpeta para Clarimo$"],
                                            env).split()[0], 30, "the folder dialog",
                                  errors=(subprocess.CalledProcessError, IndexError)))
                transient = x(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR"], env)
                self.assertEqual(int(transient.rsplit("#", 1)[1], 16), program, transient)
                self.assertIn("_NET_WM_STATE_MODAL",
                              x(["xprop", "-id", str(dialog), "_NET_WM_STATE"], env))

                # A call that arrives meanwhile waits for the dialog's answer.
                s.execute("""
                  window.clarimoHost.invoke('scan_folder', {root: '', options: {}}).then(
                      (v) => window.__answers.push(['scan', 'resolved']),
                      (e) => window.__answers.push(['scan', 'rejected']));
                  const cover = document.createElement('div');
                  cover.id = 'cover';
                  cover.style = 'position:fixed;inset:0;z-index:99999;background:rgb(0,255,0)';
                  document.body.appendChild(cover);
                  return true;""")
                shot = os.path.join(temp, "corner.png")
                # The program's window goes on drawing: what the page draws now
                # reaches the screen while the dialog is open.
                poll(lambda: corner_colour(program, env, shot) == "0,255,0", 20,
                     "the page's new colour on screen", errors=subprocess.CalledProcessError)
                # A close of the window while the dialog is open is refused.
                send_delete_window(s.display.name, program)
                s.execute("document.getElementById('cover').style.background = 'rgb(0,0,255)';"
                          "return true;")
                poll(lambda: corner_colour(program, env, shot) == "0,0,255", 20,
                     "the page's second colour on screen", errors=subprocess.CalledProcessError)
                self.assertEqual(s.execute("return window.__answers;"), [])

                send_delete_window(s.display.name, dialog)  # the user cancels the dialog
                answers = poll(lambda: (lambda a: len(a) == 2 and a)(
                    s.execute("return window.__answers;")), 30, "both answers")
                self.assertEqual(answers, [["select", ""], ["scan", "rejected"]])
                self.assertTrue(x(["xdotool", "search", "--all", "--onlyvisible", "--name",
                                   "^Clarimo$"], env).split())
        finally:
            shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
