"""A small WebDriver client for Clarimo's test host, with its own display.

    from clarimo_wd import Session
    with Session(cwd=tmpdir, env_extra={...}, screen=(2200, 1700)) as s:
        s.invoke("select_folder", {})

Each Session starts its own Xvfb on a free display, WebKitWebDriver on a free
port, with HOME and XDG_* pointed at a fresh temporary folder, and one
WebDriver session whose browser is CLARIMO_TEST_HOST started in `cwd`. Every
Session is independent, so tests can run in parallel. Standard library only.
"""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    """A WebDriver error answer: `error` is its code, `message` its text."""

    def __init__(self, error, message, status):
        super().__init__(f"{error}: {message} (HTTP {status})")
        self.error = error
        self.message = message
        self.status = status


def poll(condition, timeout=10, what=None, interval=0.05, errors=Exception):
    """Calls condition() until it returns a truthy value and returns that value;
    an exception of the kinds in `errors` counts as "not yet". Raises
    TimeoutError (saying `what` and the last such exception) when the timeout
    passes first. Tests wait for a sign, never for a fixed time."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except errors as error:
            last_error = error
        if time.monotonic() >= deadline:
            raise TimeoutError(f"not true within {timeout} s: {what or condition}"
                               + (f" (last error: {last_error!r})" if last_error else ""))
        time.sleep(interval)


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class VirtualDisplay:
    """An Xvfb server on a display number it picks itself (-displayfd)."""

    def __init__(self, screen=(2200, 1700), depth=24):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{screen[0]}x{screen[1]}x{depth}", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def isolated_environment(root, display, env_extra=None):
    """The environment for a program under test: HOME is root/home, with the
    XDG_* folders inside it, except the runtime folder (root/run, which the
    desktop keeps outside HOME); the given display; plus `env_extra`."""
    home = os.path.join(root, "home")
    env = dict(os.environ)
    for key in list(env):
        if key.startswith("XDG_") or key in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            del env[key]
    folders = {
        "XDG_CONFIG_HOME": ".config", "XDG_CACHE_HOME": ".cache",
        "XDG_DATA_HOME": ".local/share", "XDG_STATE_HOME": ".local/state",
    }
    runtime = os.path.join(root, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    for key, sub in folders.items():
        path = os.path.join(home, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[key] = path
    env["HOME"] = home
    env["DISPLAY"] = display
    env["GDK_BACKEND"] = "x11"
    env["NO_AT_BRIDGE"] = "1"
    env.update(env_extra or {})
    return env


class Session:
    def __init__(self, cwd=None, env_extra=None, screen=(2200, 1700), host=None,
                 script_timeout=120, display=None):
        """`display`: an X display that the caller started and stops (anything
        with a `name`, such as ":50"); by default the Session starts its own
        Xvfb and stops it with itself."""
        self.host = host or os.environ.get("CLARIMO_TEST_HOST")
        self.own_display = display is None
        self.given_display = display
        if not self.host:
            raise RuntimeError("CLARIMO_TEST_HOST is not set")
        self.cwd = cwd
        self.env_extra = env_extra
        self.screen = screen
        self.script_timeout = script_timeout
        self.display = None
        self.driver = None
        self.session_id = None
        self.temp = None
        self.env = None

    # -- life cycle -------------------------------------------------------
    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        self.temp = tempfile.mkdtemp(prefix="clarimo-wd-")
        if self.cwd is None:
            self.cwd = os.path.join(self.temp, "cwd")
            os.makedirs(self.cwd)
        self.display = VirtualDisplay(self.screen) if self.own_display else self.given_display
        self.env = isolated_environment(self.temp, self.display.name, self.env_extra)
        for attempt in range(3):
            self.port = _free_port()
            self.base = f"http://127.0.0.1:{self.port}"
            self.driver_log = open(os.path.join(self.temp, f"driver-{attempt}.log"), "wb")
            self.driver = subprocess.Popen(
                ["WebKitWebDriver", f"--port={self.port}"], cwd=self.cwd, env=self.env,
                stdout=self.driver_log, stderr=subprocess.STDOUT, start_new_session=True)
            if self._wait_for_driver():
                break
            self._stop_driver()
        else:
            raise RuntimeError("WebKitWebDriver did not start")
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.host, "args": ["--automation"]},
        }}}
        value = self._request("POST", "/session", capabilities, session=False)
        self.session_id = value["sessionId"]
        # A refused navigation never finishes loading: keep WebDriver's wait short.
        self._request("POST", "/timeouts", {"script": self.script_timeout * 1000,
                                            "pageLoad": 10000})
        # The host opens its index page itself; wait until the page stands.
        self.wait_for("document.readyState === 'complete' && location.protocol === 'app:'", 30)

    def stop(self):
        if self.session_id:
            try:
                self._request("DELETE", "", timeout=15)
            except Exception:
                pass
            self.session_id = None
        self._stop_driver()
        if self.display:
            if self.own_display:
                self.display.stop()
            self.display = None
        if self.temp:
            shutil.rmtree(self.temp, ignore_errors=True)
            self.temp = None

    def _stop_driver(self):
        if self.driver and self.driver.poll() is None:
            # The driver's process group holds the test host and WebKit's processes.
            try:
                os.killpg(self.driver.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.driver.pid, signal.SIGKILL)
                self.driver.wait()
        self.driver = None

    def _wait_for_driver(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.driver.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(self.base + "/status", timeout=2) as reply:
                    if json.load(reply).get("value", {}).get("ready"):
                        return True
            except (OSError, ValueError):
                pass
            time.sleep(0.1)
        return False

    def _request(self, method, path, body=None, session=True, timeout=None):
        url = self.base + (f"/session/{self.session_id}" if session else "") + path
        data = json.dumps(body).encode() if body is not None else None
        if data is None and method == "POST":
            data = b"{}"
        request = urllib.request.Request(url, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout or self.script_timeout + 30) as reply:
                payload = json.load(reply)
        except urllib.error.HTTPError as failure:
            try:
                value = json.load(failure).get("value", {})
            except ValueError:
                value = {}
            raise WebDriverError(value.get("error", "unknown error"), value.get("message", ""),
                                 failure.code) from None
        return payload.get("value")

    # -- scripts ----------------------------------------------------------
    def execute(self, script, *args):
        return self._request("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self._request("POST", "/execute/async", {"script": script, "args": list(args)})

    _INVOKE = """
        const [cmd, args, hasArgs, done] = arguments;
        let call;
        try {
          call = hasArgs ? window.clarimoHost.invoke(cmd, args) : window.clarimoHost.invoke(cmd);
        } catch (e) {
          done({ok: false, error: {thrown: String(e)}});
          return;
        }
        call.then((value) => done({ok: true, value}),
                  (error) => done({ok: false,
                                   error: typeof error === 'string' ? error
                                        : {notText: String(error), type: typeof error}}));
    """

    def invoke(self, cmd, args=None):
        """Calls the page's window.clarimoHost.invoke. Returns {"ok": True,
        "value": result} or {"ok": False, "error": text}; an error that is
        not a string comes back as a dict that says what it was."""
        return self.execute_async(self._INVOKE, cmd, args, args is not None)

    def wait_for(self, condition, timeout=10):
        """Polls the JavaScript expression until it is truthy; returns its value."""
        return poll(lambda: self.execute(f"return ({condition});"), timeout, condition,
                    errors=WebDriverError)

    # -- elements ---------------------------------------------------------
    @staticmethod
    def ref(element_id):
        """The reference to pass an element to execute()."""
        return {ELEMENT_KEY: element_id}

    def find(self, css):
        return self._request("POST", "/element", {"using": "css selector", "value": css})[ELEMENT_KEY]

    def find_all(self, css):
        found = self._request("POST", "/elements", {"using": "css selector", "value": css})
        return [e[ELEMENT_KEY] for e in found]

    def click(self, element):
        self._request("POST", f"/element/{element}/click", {})

    def send_keys(self, element, text):
        self._request("POST", f"/element/{element}/value", {"text": text})

    def text(self, element):
        return self._request("GET", f"/element/{element}/text")

    def attr(self, element, name):
        return self._request("GET", f"/element/{element}/attribute/{name}")

    def prop(self, element, name):
        return self._request("GET", f"/element/{element}/property/{name}")

    # -- browsing context -------------------------------------------------
    def url(self):
        return self._request("GET", "/url")

    def title(self):
        return self._request("GET", "/title")

    def navigate(self, url):
        self._request("POST", "/url", {"url": url})

    def screenshot(self, path_png):
        data = base64.b64decode(self._request("GET", "/screenshot"))
        with open(path_png, "wb") as f:
            f.write(data)
        return path_png

    def window_rect(self):
        return self._request("GET", "/window/rect")

    # -- user prompts -----------------------------------------------------
    def alert_text(self):
        return self._request("GET", "/alert/text")

    def accept_alert(self):
        self._request("POST", "/alert/accept", {})

    def dismiss_alert(self):
        self._request("POST", "/alert/dismiss", {})

    def send_alert_text(self, text):
        self._request("POST", "/alert/text", {"text": text})
