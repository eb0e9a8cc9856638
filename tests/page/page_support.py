"""Shared pieces of the page tests: real temporary folders, a fake folder
chooser, one WebDriver session per test class, and small readers of the page.

The tests drive the real page in the test host (CLARIMO_TEST_HOST) through
tests/webdriver/clarimo_wd.py. Standard library only.
"""

import atexit
import json
import os
import shutil
import stat
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "webdriver"))

from clarimo_wd import Session, WebDriverError  # noqa: E402

INDEX = "app://main/index.html"
ENGLISH = "app://main/en/index.html"
PREVIEW = "app://main/desktop-preview.html"

ENTER = "\ue007"
CONTROL = "\ue009"

# The options object the page sends with its controls at their defaults, keys
# in the order the page writes them.
DEFAULT_OPTIONS = {
    "caseMode": "preserve",
    "ignoreHiddenSystem": True,
    "filesOnly": False,
    "ignoreSubfolders": False,
    "hidePaths": False,
    "spaceMode": "underscore",
    "numberPaddingMode": "auto",
    "numberPadding": "auto",
    "maxLength": 120,
}

# A stand-in for zenity: prints the path held in ZENITY_ANSWER_FILE like the
# real chooser does, or exits 1 (cancelled) when that file is absent.
FAKE_ZENITY = """#!/bin/sh
if [ -f "$ZENITY_ANSWER_FILE" ]; then
  cat "$ZENITY_ANSWER_FILE"
  echo
  exit 0
fi
exit 1
"""


def make_tree(root, entries):
    """Creates `entries` below `root`: a path ending in "/" is a folder, any
    other path a file holding its own name."""
    for entry in entries:
        path = os.path.join(root, entry)
        if entry.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(entry)


def listing(root):
    """Every path below root, relative, folders with a trailing "/"."""
    found = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        for d in dirs:
            found.append(os.path.normpath(os.path.join(rel, d)) + "/")
        for f in files:
            found.append(os.path.normpath(os.path.join(rel, f)))
    return sorted(found)


# Records every text the page puts into the toast, in order.
_TOAST_RECORDER = """
  window.__toasts = [];
  const toast = document.getElementById('toast');
  new MutationObserver(() => window.__toasts.push(toast.textContent))
      .observe(toast, {childList: true, characterData: true, subtree: true});
  return true;
"""

# Reloads the page with its own script, rewritten only so that its one call
# site of the bridge goes through a recorder that passes every call on to the
# real bridge unchanged, noting when it was sent and answered (the last answer
# stays in window.__lastAnswer). Everything else is the served page and script.
SPY_PAGE = """
  const [pagePath, scriptPath, done] = arguments;
  (async () => {
    const html = await (await fetch(pagePath)).text();
    const js = await (await fetch(scriptPath)).text();
    const hook = 'const host = window.clarimoHost;';
    if (js.split(hook).length !== 2) throw new Error('the line "' + hook + '" is not in app.js exactly once');
    const realHost = window.clarimoHost;
    window.__calls = [];
    window.__spyHost = Object.freeze({
      invoke(cmd, args) {
        const call = {cmd, argc: arguments.length, at: performance.now(),
                      json: args === undefined ? null : JSON.stringify(args)};
        window.__calls.push(call);
        const answer = arguments.length < 2 ? realHost.invoke(cmd) : realHost.invoke(cmd, args);
        answer.then((value) => { call.answeredAt = performance.now(); window.__lastAnswer = value; },
                    () => { call.answeredAt = performance.now(); });
        return answer;
      },
    });
    const patched = js.replace(hook, () => 'const host = window.__spyHost;');
    const tag = /<script src="\\.\\/app\\.js\\?v=[^"]*"><\\/script>/;
    if (!tag.test(html)) throw new Error('script tag not found');
    const page = html.replace(tag, () => '<script>' + patched + '</script>');
    document.open();
    document.write(page);
    document.close();
    done(true);
  })().catch((e) => done('spy failed: ' + e));
"""


class _ModuleSession:
    """The one Xvfb + WebDriver + host of this test module, shared by all its
    classes: starting them costs seconds, and every test loads the page anew,
    so a test sees no state of the one before. Stopped when the module's
    process ends."""

    session = None

    @classmethod
    def get(cls):
        if cls.session is None:
            cls.base = tempfile.mkdtemp(prefix="clarimo-page-")
            cls.bin = os.path.join(cls.base, "bin")
            os.makedirs(cls.bin)
            zenity = os.path.join(cls.bin, "zenity")
            with open(zenity, "w") as f:
                f.write(FAKE_ZENITY)
            os.chmod(zenity,
                     os.stat(zenity).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
            cls.answer_file = os.path.join(cls.base, "zenity-answer")
            cls.cwd = os.path.join(cls.base, "cwd")
            os.makedirs(cls.cwd)
            env = {"PATH": cls.bin + os.pathsep + os.environ.get("PATH", ""),
                   "ZENITY_ANSWER_FILE": cls.answer_file}
            session = Session(cwd=cls.cwd, env_extra=env)
            session.__enter__()
            cls.session = session
            cls.own_rect = session.window_rect()
            atexit.register(cls.stop)
        return cls

    @classmethod
    def stop(cls):
        if cls.session is not None:
            cls.session.__exit__(None, None, None)
            cls.session = None
            shutil.rmtree(cls.base, ignore_errors=True)


class PageTest(unittest.TestCase):
    """One host session per test module (see _ModuleSession). Each test gets
    fresh temporary folders and a freshly loaded page; each class starts at
    the window size it asks for, or the host's own."""

    page = INDEX
    window = None  # (width, height) to ask for, or None for the host's own size

    @classmethod
    def setUpClass(cls):
        shared = _ModuleSession.get()
        cls.s, cls.base, cls.cwd = shared.session, shared.base, shared.cwd
        cls.answer_file = shared.answer_file
        if cls.window:
            set_window_size(cls.s, *cls.window)
        elif cls.s.window_rect() != shared.own_rect:
            rect = shared.own_rect
            cls.s._request("POST", "/window/rect", {"width": rect["width"],
                                                    "height": rect["height"]})

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="t-", dir=self.base)
        self.root = os.path.realpath(os.path.join(self.tmp, "root"))
        os.makedirs(self.root)
        if os.path.exists(self.answer_file):
            os.remove(self.answer_file)
        # The host's run records land in its working folder, which the whole
        # module shares: each test starts with none.
        shutil.rmtree(os.path.join(self.cwd, "outputs"), ignore_errors=True)
        self.load(self.page)

    # -- page -------------------------------------------------------------
    def load(self, url):
        self.s.navigate(url)
        self.s.wait_for("document.readyState === 'complete' && !!document.getElementById('toast')")
        self.s.execute(_TOAST_RECORDER)

    def load_spied(self, page="./index.html", script="./app.js"):
        """The page with every bridge call recorded in window.__calls."""
        result = self.s.execute_async(SPY_PAGE, page, script)
        self.assertIs(result, True, result)
        self.s.wait_for("document.readyState === 'complete' && document.body.classList.contains('is-desktop-app')")
        self.s.execute(_TOAST_RECORDER)

    def calls(self):
        return [dict(c, args=None if c["json"] is None else json.loads(c["json"]))
                for c in self.s.execute("return window.__calls;")]

    def js(self, script, *args):
        return self.s.execute(script, *args)

    def toasts(self):
        return self.js("return window.__toasts.slice();")

    def wait_toasts(self, count, timeout=20):
        """Waits until the page has shown `count` toasts in all and no scan runs."""
        self.s.wait_for(f"window.__toasts.length >= {count} && !document.getElementById('scanButton').disabled",
                        timeout)
        return self.toasts()

    def text_of(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent;", element_id)

    def set_control(self, element_id, value):
        """Sets a select, number or text control and commits it (change event)."""
        self.js("""
          const e = document.getElementById(arguments[0]);
          e.value = arguments[1];
          e.dispatchEvent(new Event('change', {bubbles: true}));
        """, element_id, value)

    def type_path(self, text, enter=False):
        field = self.s.find("#rootPath")
        self.js("document.getElementById('rootPath').value = '';")
        self.s.send_keys(field, text + (ENTER if enter else ""))

    def scan_path(self, path):
        """Types the path, clicks Analizar and waits for that scan's toast."""
        before = len(self.toasts())
        self.js("document.getElementById('rootPath').value = arguments[0];", path)
        self.s.click(self.s.find("#scanButton"))
        return self.wait_toasts(before + 1)[-1]

    def counters(self):
        return [self.text_of("totalCount"), self.text_of("changeCount"), self.text_of("blockedCount")]

    def rows(self):
        """The results table as the user sees it, row by row."""
        return self.js("""
          return Array.from(document.querySelectorAll('#resultsList .result-row')).map((r) => ({
            classes: r.className,
            type: r.querySelector('.type-badge').className,
            typeLabel: r.querySelector('.type-badge').getAttribute('aria-label'),
            old: r.querySelector('.old-name').textContent,
            oldDir: (r.querySelector('.old-name .path-dir') || {}).textContent || '',
            new: r.querySelector('.new-name').textContent,
            badges: Array.from(r.querySelectorAll('.state-badge')).map((b) => b.className + '|' + b.textContent),
          }));
        """)

    def row(self, old):
        matches = [r for r in self.rows() if r["old"] == old]
        self.assertEqual(len(matches), 1, f"one row for {old!r} in {self.rows()}")
        return matches[0]

    def list_message(self):
        return self.js("""
          const list = document.getElementById('resultsList');
          const block = list.querySelector('.empty-state');
          return [list.children.length, block ? block.textContent : null];
        """)

    def set_zenity_answer(self, path):
        with open(self.answer_file, "w", encoding="utf-8") as f:
            f.write(path)

    def wait_alert(self, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self.s.alert_text()
            except WebDriverError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def screenshot(self, name):
        """Keeps a picture of the page when CLARIMO_PAGE_SHOTS names a folder."""
        folder = os.environ.get("CLARIMO_PAGE_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            take_screenshot(self.s, os.path.join(folder, name + ".png"))


def key_chord(session, *keys):
    """Presses the keys together and releases them (WebDriver key actions),
    e.g. key_chord(s, CONTROL, "v")."""
    actions = [{"type": "keyDown", "value": k} for k in keys]
    actions += [{"type": "keyUp", "value": k} for k in reversed(keys)]
    session._request("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})


def take_screenshot(session, path):
    """WebDriver's screenshot waits for the page's next painted frame, which a
    still page never paints; a 1/1000 flicker of the root's opacity keeps
    frames coming while it is taken."""
    session.execute("""
      window.__repaint = setInterval(() => {
        const style = document.documentElement.style;
        style.opacity = style.opacity === '0.999' ? '' : '0.999';
      }, 30);
    """)
    try:
        session.screenshot(path)
    finally:
        session.execute("clearInterval(window.__repaint); document.documentElement.style.opacity = '';")


def set_window_size(session, width, height):
    """Sizes the window so that the page's viewport is width x height CSS px."""
    ask = [width, height]
    inner = None
    for _ in range(4):
        session._request("POST", "/window/rect", {"width": ask[0], "height": ask[1]})
        inner = session.execute("return [window.innerWidth, window.innerHeight];")
        if inner == [width, height]:
            return
        ask = [ask[0] + width - inner[0], ask[1] + height - inner[1]]
    raise AssertionError(f"viewport not {width}x{height}: {inner}")


def main():
    unittest.main(verbosity=2)
