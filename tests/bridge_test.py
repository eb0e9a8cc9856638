"""The command bridge end to end: the real page of the test host calls the
three commands through window.clarimoHost.invoke, and nothing but our own page
reaches them."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from clarimo_wd import Session, isolated_environment, poll

OPTIONS = {
    "caseMode": "preserve", "ignoreHiddenSystem": True, "filesOnly": False,
    "ignoreSubfolders": False, "hidePaths": False, "spaceMode": "underscore",
    "numberPaddingMode": "auto", "numberPadding": "auto", "maxLength": 120,
}


# Sends the page to an address, then makes a bridge call and answers with the
# page's address once the call is answered. The page's own task that starts
# the navigation was queued before the zero timeout that makes the call, so
# the host is asked to decide on the navigation before it reads the call, and
# the call's answer comes after the decision. A page that was let go never
# answers.
NAVIGATE_THEN_CALL = """
    const [address, done] = arguments;
    location.href = address;
    setTimeout(() => {
      const after = () => done(location.href);
      window.clarimoHost.invoke('scan_folder', {root: '', options: {}}).then(after, after);
    }, 0);"""


def make_tree(root):
    os.makedirs(os.path.join(root, "Carpeta Uno"))
    for name in ("Foto Año 1.JPG", "Carpeta Uno/guion final (2).txt", "ya_bien.txt"):
        with open(os.path.join(root, name), "w") as f:
            f.write("x")


# Names whose UTF-8 takes two, three and four bytes a character (the last
# ones are two UTF-16 units in the page).
WIDE_NAMES = ("Año ñandú Ça.txt", "日本語 ファイル.TXT", "foto 📷 playa.JPG", "Ωmega ∑ (1).md")


def make_wide_tree(root):
    os.makedirs(os.path.join(root, "Carpeta 写真"))
    for name in WIDE_NAMES:
        for folder in ("", "Carpeta 写真"):
            with open(os.path.join(root, folder, name), "w") as f:
                f.write("x")


# The name of the page extension's function, which the bridge script takes
# away from our own page before the page's scripts run.
TAKE = "__clarimoTakeAnswer"


def clarimo_invoke(cmd, args, cwd):
    """The dispatcher's own answer, as the command tool prints it."""
    run = subprocess.run([os.environ["CLARIMO_INVOKE"], cmd, json.dumps(args)], cwd=cwd,
                         capture_output=True, text=True, check=False)
    return run.returncode, json.loads(run.stdout)


class BridgeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="clarimo-bridge-")
        cls.cwd = os.path.join(cls.temp, "cwd")
        cls.tree = os.path.join(cls.temp, "tree")
        cls.twin = os.path.join(cls.temp, "twin")  # the same tree for clarimo-invoke
        cls.marker = os.path.join(cls.temp, "dialog-opened")
        bin_dir = os.path.join(cls.temp, "bin")
        for path in (cls.cwd, bin_dir):
            os.makedirs(path)
        make_tree(cls.tree)
        make_tree(cls.twin)
        # The folder dialog is zenity on Linux: a stand-in that records each
        # call and answers with the tree's path.
        zenity = os.path.join(bin_dir, "zenity")
        with open(zenity, "w") as f:
            f.write(f"#!/bin/sh\necho called >> '{cls.marker}'\necho '{cls.tree}'\n")
        os.chmod(zenity, 0o755)
        # The user's browser: a stand-in registered as the default for web links.
        cls.browsed = os.path.join(cls.temp, "browsed")
        browser = os.path.join(bin_dir, "browser")
        with open(browser, "w") as f:
            f.write(f"#!/bin/sh\necho \"$1\" >> '{cls.browsed}'\n")
        os.chmod(browser, 0o755)
        data_home = os.path.join(cls.temp, "data")
        config_home = os.path.join(cls.temp, "config")
        os.makedirs(os.path.join(data_home, "applications"))
        os.makedirs(config_home)
        with open(os.path.join(data_home, "applications", "test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec={browser} %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
                    "x-scheme-handler/https=test-browser.desktop\n")
        cls.session = Session(cwd=cls.cwd,
                              env_extra={"PATH": bin_dir + ":" + os.environ["PATH"],
                                         "XDG_DATA_HOME": data_home,
                                         "XDG_CONFIG_HOME": config_home})
        cls.session.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        shutil.rmtree(cls.temp, ignore_errors=True)

    def dialog_calls(self):
        if not os.path.exists(self.marker):
            return 0
        with open(self.marker) as f:
            return len(f.read().split())

    def test_the_global_object_is_frozen(self):
        s = self.session
        self.assertEqual(s.execute("return typeof window.clarimoHost.invoke"), "function")
        self.assertTrue(s.execute("return Object.isFrozen(window.clarimoHost)"))
        replaced = s.execute("""
            try { window.clarimoHost = null; } catch (e) {}
            try { window.clarimoHost.invoke = null; } catch (e) {}
            return typeof window.clarimoHost.invoke;""")
        self.assertEqual(replaced, "function")

    def test_select_folder_returns_the_dialog_answer(self):
        before = self.dialog_calls()
        reply = self.session.invoke("select_folder", {"ignored": [1, 2]})
        self.assertEqual(reply, {"ok": True, "value": {"root": self.tree}})
        self.assertEqual(self.dialog_calls(), before + 1)
        # The name alone, as the page calls it.
        self.assertEqual(self.session.invoke("select_folder"),
                         {"ok": True, "value": {"root": self.tree}})

    def test_scan_and_apply_return_the_dispatchers_json(self):
        s = self.session
        args = {"root": self.tree, "options": OPTIONS}
        reply = s.invoke("scan_folder", args)
        self.assertTrue(reply["ok"], reply)
        scan = reply["value"]
        code, expected = clarimo_invoke("scan_folder", {"root": self.twin, "options": OPTIONS},
                                        self.cwd)
        self.assertEqual(code, 0)
        twin_text = json.dumps(expected).replace(self.twin, self.tree)
        self.assertEqual(scan, json.loads(twin_text))
        self.assertGreater(scan["changeCount"], 0)

        ids = [item["id"] for item in scan["items"] if item["changed"] and not item["warnings"]]
        reply = s.invoke("apply_changes", {"root": self.tree, "options": OPTIONS,
                                           "selectedIds": ids})
        self.assertTrue(reply["ok"], reply)
        applied = reply["value"]
        self.assertEqual(applied["appliedCount"], len(ids))
        self.assertEqual(applied["failedCount"], 0)
        # The run record goes to outputs/ under the host's current folder.
        self.assertEqual(os.path.dirname(applied["logPath"]),
                         os.path.join(os.path.realpath(self.cwd), "outputs"))
        self.assertTrue(os.path.isfile(applied["logPath"]))
        # Files move before their folders, so the tree ends with every proposed path.
        for item in scan["items"]:
            if item["id"] in ids:
                self.assertTrue(os.path.lexists(
                    os.path.join(self.tree, item["suggestedRelativePath"].replace("\\", "/"))),
                    item)

    def test_failures_reject_with_the_plain_text(self):
        cases = [
            ("scan_Folder", {}, "Command scan_Folder not found"),
            ("select_folder ", {}, "Command select_folder  not found"),
            ("nothing", {"root": "/"}, "Command nothing not found"),
            ("scan_folder", {"root": 5, "options": OPTIONS},
             "invalid args `root` for command `scan_folder`: "
             "invalid type: integer `5`, expected a string"),
            ("scan_folder", {},
             "invalid args `root` for command `scan_folder`: "
             "command scan_folder missing required key root"),
            # Arguments that are not an object count as none.
            ("scan_folder", [self.tree, OPTIONS],
             "invalid args `root` for command `scan_folder`: "
             "command scan_folder missing required key root"),
            ("scan_folder", "text",
             "invalid args `root` for command `scan_folder`: "
             "command scan_folder missing required key root"),
            ("apply_changes", {"root": self.tree, "options": OPTIONS, "selectedIds": "1"},
             "invalid args `selectedIds` for command `apply_changes`: "
             "invalid type: string \"1\", expected a sequence"),
            ("apply_changes", {"root": self.tree, "options": OPTIONS, "selectedIds": [-1]},
             "invalid args `selectedIds` for command `apply_changes`: "
             "invalid value: integer `-1`, expected u32"),
        ]
        for cmd, args, text in cases:
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(self.session.invoke(cmd, args), {"ok": False, "error": text})

    def test_the_commands_own_error_reaches_the_page_unchanged(self):
        reply = self.session.invoke("scan_folder", {"root": "", "options": OPTIONS})
        code, expected = clarimo_invoke("scan_folder", {"root": "", "options": OPTIONS}, self.cwd)
        self.assertEqual(code, 1)
        self.assertEqual(reply, {"ok": False, "error": expected})

    def test_a_call_that_is_no_json_text_rejects_with_text(self):
        # A lone surrogate survives JSON.stringify only as an escape that no
        # JSON reader takes as text.
        reply = self.session.execute_async("""
            const done = arguments[0];
            window.clarimoHost.invoke('scan_folder', {root: '\\ud800', options: {}}).then(
                (v) => done('resolved'), (e) => done(e));""")
        self.assertIsInstance(reply, str)
        self.assertTrue(reply.startswith("the command bridge cannot read the call: "), reply)

    def test_unserialisable_arguments_reject_with_text(self):
        reply = self.session.execute_async("""
            const done = arguments[0];
            const cyclic = {}; cyclic.self = cyclic;
            window.clarimoHost.invoke('scan_folder', cyclic).then(
                (v) => done({ok: true, v}), (e) => done({ok: false, type: typeof e}));""")
        self.assertEqual(reply, {"ok": False, "type": "string"})

    def test_a_page_of_another_origin_reaches_no_command(self):
        s = self.session
        before = self.dialog_calls()
        # A sandboxed frame has an opaque origin; it sees WebKit's message
        # channel but not our object, and whatever it posts is refused.
        outcome = s.execute_async("""
            const done = arguments[0];
            const frame = document.createElement('iframe');
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.srcdoc = `<script>
              const channel = window.webkit.messageHandlers.clarimo;
              const calls = [
                JSON.stringify({cmd: 'select_folder', args: {}}),
                '\\\\n' + JSON.stringify({cmd: 'select_folder', args: {}}),
                'x'.repeat(32) + '\\\\n' + JSON.stringify({cmd: 'select_folder', args: {}}),
                JSON.stringify({cmd: 'scan_folder', args: {root: '/', options: {}}}),
                JSON.stringify({cmd: 'apply_changes', args: {}}),
                {cmd: 'select_folder'},
                'select_folder',
              ];
              Promise.allSettled(calls.map((c) => channel.postMessage(c))).then((r) =>
                parent.postMessage({host: typeof window.clarimoHost,
                                    results: r.map((x) => x.status + ':' +
                                      String(x.reason ? x.reason.message : x.value))}, '*'));
            <\\/script>`;
            window.addEventListener('message', (e) => { frame.remove(); done(e.data); },
                                    {once: true});
            document.body.appendChild(frame);""")
        self.assertEqual(outcome["host"], "undefined")
        self.assertEqual(len(outcome["results"]), 7)
        for result in outcome["results"]:
            self.assertEqual(result,
                             "rejected:the command bridge answers only Clarimo's own pages")
        self.assertEqual(self.dialog_calls(), before)
        # A forged call from our own page without the bridge's token fails too.
        forged = s.execute_async("""
            const done = arguments[0];
            window.webkit.messageHandlers.clarimo.postMessage(
                JSON.stringify({cmd: 'select_folder', args: {}})).then(
                (v) => done('resolved'), (e) => done('rejected:' + e.message));""")
        self.assertEqual(forged, "rejected:the command bridge answers only Clarimo's own pages")
        self.assertEqual(self.dialog_calls(), before)

    def test_the_view_stays_on_the_apps_pages(self):
        s = self.session
        start = s.url()
        self.assertEqual(start, "app://main/index.html")
        for address in ("https://example.com/", "file:///etc/passwd"):
            with self.subTest(address=address):
                self.assertEqual(s.execute_async(NAVIGATE_THEN_CALL, address), start)
                self.assertEqual(s.url(), start)
        self.assertIsNone(s.execute("return window.open('https://example.com/', '_blank');"))
        try:
            s.navigate("http://127.0.0.1:9/")
        except Exception:
            pass  # refused navigations may be reported as errors; the address is what counts
        self.assertEqual(s.url(), start)
        # A frame may not leave either: its document stays the initial one.
        frame = s.execute_async("""
            const done = arguments[0];
            const frame = document.createElement('iframe');
            frame.src = 'https://example.com/';
            document.body.appendChild(frame);
            setTimeout(() => {
              let where;
              try { where = frame.contentWindow.location.href; } catch (e) { where = 'foreign'; }
              frame.remove();
              done(where);
            }, 700);""")
        self.assertNotEqual(frame, "foreign")
        self.assertFalse(frame.startswith("https:"), frame)
        # Our own pages are reachable.
        s.navigate("app://main/en/index.html")
        self.assertEqual(s.url(), "app://main/en/index.html")
        self.assertEqual(s.execute("return typeof window.clarimoHost.invoke"), "function")
        s.navigate(start)
        self.assertEqual(s.url(), start)

    def test_a_clicked_web_link_opens_in_the_browser_not_in_the_window(self):
        s = self.session
        start = s.url()
        s.execute("""
            for (const [id, target] of [['webLink', ''], ['blankLink', '_blank']]) {
              const link = document.createElement('a');
              link.id = id;
              link.href = 'https://example.com/' + id;
              if (target) link.target = target;
              link.textContent = id;
              link.style = 'position:fixed;top:10px;left:10px;z-index:99999;padding:20px;' +
                           'background:#fff';
              document.body.appendChild(link);
            }""")
        for link in ("webLink", "blankLink"):
            with self.subTest(link=link):
                s.execute("for (const id of ['webLink', 'blankLink'])"
                          " document.getElementById(id).style.display ="
                          " id === arguments[0] ? 'block' : 'none';", link)
                s.click(s.find("#" + link))
                def browsed():
                    with open(self.browsed) as f:
                        return f"https://example.com/{link}" in f.read().split()

                try:
                    poll(browsed, 15, errors=FileNotFoundError)
                except TimeoutError:
                    self.fail(f"the browser was not asked to open {link}")
                self.assertEqual(s.url(), start)
        s.execute("document.getElementById('webLink').remove();"
                  "document.getElementById('blankLink').remove();")

    def test_page_storage_never_reaches_the_disk(self):
        s = self.session
        stored = s.execute_async("""
            const done = arguments[0];
            localStorage.setItem('clarimo-test', 'x'.repeat(10000));
            const open = indexedDB.open('clarimo-test', 1);
            open.onupgradeneeded = () => open.result.createObjectStore('s');
            open.onerror = () => done('indexedDB failed');
            open.onsuccess = () => {
              const tx = open.result.transaction('s', 'readwrite');
              tx.objectStore('s').put('y'.repeat(10000), 'k');
              tx.oncomplete = () => done(localStorage.getItem('clarimo-test').length);
            };""")
        # The transaction's end is the sign to look by: by then the storage
        # process has taken both calls. A host whose session keeps data fails
        # here at once, on the cache files that WebKit makes for such a
        # session as it starts.
        self.assertEqual(stored, 10000)
        home = s.env["HOME"]
        written = [os.path.relpath(os.path.join(d, f), home)
                   for d, _, files in os.walk(home) for f in files]
        self.assertEqual(written, [])

    def test_the_scheme_serves_the_table_by_path(self):
        s = self.session
        result = s.execute_async("""
            const done = arguments[0];
            const get = (url) => fetch(url).then(
                (r) => r.text().then((t) => ({status: r.status, type: r.headers.get('Content-Type'),
                                              length: t.length, head: t.slice(0, 15)})),
                (e) => ({failed: true}));
            Promise.all(['app://main/app.js?v=7', 'app://main/styles.css?v=x#y',
                         'app://main/', 'app://main/nothing/here.js',
                         'app://main/images/favicon.ico', 'app://other/index.html']
                        .map(get)).then(done);""")
        app_js, styles, root, unknown, icon, other = result
        self.assertEqual(app_js["type"], "text/javascript")
        self.assertEqual(styles["type"], "text/css")
        self.assertEqual(root["type"], "text/html")
        self.assertEqual(unknown["type"], "text/html")
        self.assertEqual(unknown["length"], root["length"])
        self.assertEqual(icon["type"], "image/vnd.microsoft.icon")
        self.assertEqual(other, {"failed": True})
        with open(os.path.join(os.environ["CLARIMO_SOURCE_DIR"], "web", "app.js"),
                  encoding="utf-8") as f:
            self.assertEqual(app_js["length"], len(f.read()))

    def test_a_call_with_a_wrong_token_reaches_no_command(self):
        s = self.session
        before = self.dialog_calls()
        call = json.dumps({"cmd": "select_folder", "args": {}})
        results = s.execute_async("""
            const [call, done] = arguments;
            const channel = window.webkit.messageHandlers.clarimo;
            const tokens = ['', '0'.repeat(64), 'f'.repeat(64), '0'.repeat(63), '0'.repeat(65)];
            Promise.allSettled(tokens.map((t) => channel.postMessage(t + '\\n' + call))).then(
                (r) => done(r.map((x) => x.status + ':' +
                                         String(x.reason ? x.reason.message : x.value))));""",
                                  call)
        self.assertEqual(results,
                         ["rejected:the command bridge answers only Clarimo's own pages"] * 5)
        self.assertEqual(self.dialog_calls(), before)
        # The page's own calls still go through.
        self.assertEqual(s.invoke("select_folder"), {"ok": True, "value": {"root": self.tree}})

    def test_a_reply_of_tens_of_megabytes_arrives_whole(self):
        big = os.path.join(self.temp, "big")
        stem = "Informe Trimestral de Ventas y Resultados del Ejercicio " * 2
        for i in range(40):
            folder = os.path.join(big, f"Carpeta {i:02d}")
            os.makedirs(folder)
            for j in range(1000):
                open(os.path.join(folder, f"{stem}{j:04d}.TXT"), "w").close()
        args = {"root": big, "options": OPTIONS}
        code, expected = clarimo_invoke("scan_folder", args, self.cwd)
        self.assertEqual(code, 0)
        text = json.dumps(expected, ensure_ascii=False, separators=(",", ":"))
        self.assertGreater(len(text), 20_000_000)
        got = self.session.execute_async("""
            const [args, done] = arguments;
            window.clarimoHost.invoke('scan_folder', args).then((v) => {
              const text = JSON.stringify(v);
              let sum = 0;
              for (let i = 0; i < text.length; i += 1) sum = (sum * 31 + text.charCodeAt(i)) % 1000003;
              done({length: text.length, sum, items: v.items.length});
            }, (e) => done({error: String(e)}));""", args)
        total = 0
        for ch in text:
            total = (total * 31 + ord(ch)) % 1000003
        self.assertEqual(got, {"length": len(text), "sum": total,
                               "items": len(expected["items"])})
        shutil.rmtree(big)

    def test_text_of_every_width_arrives_as_the_dispatcher_wrote_it(self):
        wide = os.path.join(self.temp, "wide")
        wide_twin = os.path.join(self.temp, "wide-twin")
        make_wide_tree(wide)
        make_wide_tree(wide_twin)
        reply = self.session.invoke("scan_folder", {"root": wide, "options": OPTIONS})
        self.assertTrue(reply["ok"], reply)
        code, expected = clarimo_invoke("scan_folder", {"root": wide_twin, "options": OPTIONS},
                                        self.cwd)
        self.assertEqual(code, 0)
        self.assertEqual(reply["value"],
                         json.loads(json.dumps(expected).replace("wide-twin", "wide")))
        names = {item["relativePath"].split("/")[-1] for item in reply["value"]["items"]}
        self.assertTrue(set(WIDE_NAMES) <= names, names)
        shutil.rmtree(wide)
        shutil.rmtree(wide_twin)

    def test_calls_made_together_each_get_their_own_answer(self):
        s = self.session
        alone = [s.invoke("scan_folder", {"root": root, "options": OPTIONS})
                 for root in (self.tree, os.path.join(self.tree, "Carpeta Uno"))]
        together = s.execute_async("""
            const [tree, inner, options, done] = arguments;
            const settle = (p) => p.then((value) => ({ok: true, value}),
                                         (error) => ({ok: false, error}));
            Promise.all([
              window.clarimoHost.invoke('scan_folder', {root: tree, options}),
              window.clarimoHost.invoke('nothing', {}),
              window.clarimoHost.invoke('scan_folder', {root: inner, options}),
              window.clarimoHost.invoke('select_folder'),
              window.clarimoHost.invoke('scan_folder', {root: tree, options}),
            ].map(settle)).then(done);""", self.tree, os.path.join(self.tree, "Carpeta Uno"),
                                    OPTIONS)
        self.assertEqual(together, [
            alone[0], {"ok": False, "error": "Command nothing not found"}, alone[1],
            {"ok": True, "value": {"root": self.tree}}, alone[0]])

    def test_answers_reach_a_page_loaded_anew(self):
        s = self.session
        start = s.url()
        self.assertEqual(s.invoke("select_folder"), {"ok": True, "value": {"root": self.tree}})
        for address in ("app://main/en/index.html", start):
            s.navigate(address)
            self.assertEqual(s.invoke("select_folder"),
                             {"ok": True, "value": {"root": self.tree}})
        self.assertEqual(s.url(), start)

    def test_no_answer_can_be_taken_without_the_token(self):
        s = self.session
        # Our own page and its frames of our origin hold no way to the answers
        # but the bridge's.
        self.assertEqual(s.execute(f"return typeof window.{TAKE}"), "undefined")
        inner = s.execute_async(f"""
            const done = arguments[0];
            const frame = document.createElement('iframe');
            frame.src = 'app://main/en/index.html';
            frame.onload = () => {{
              const seen = [typeof frame.contentWindow.{TAKE},
                            typeof frame.contentWindow.clarimoHost.invoke];
              frame.remove();
              done(seen);
            }};
            document.body.appendChild(frame);""")
        self.assertEqual(inner, ["undefined", "function"])
        # A frame of another origin has the extension's function, but without
        # the token it takes nothing, not even while our page's call is being
        # answered: it tries every number near the answers' own the whole time.
        outcome = s.execute_async(f"""
            const [root, options, done] = arguments;
            const frame = document.createElement('iframe');
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.srcdoc = `<script>
              const take = window.{TAKE};
              const tries = [[], ['', 1], [undefined, 1], [1, 1], ['0'.repeat(64), 1],
                             ['f'.repeat(64), '1']];
              const first = tries.map((t) => {{
                try {{ return 'took:' + typeof take(...t); }} catch (e) {{ return e.message; }}
              }});
              let stolen = [];
              let rounds = 0;
              let stop = false;
              window.addEventListener('message', () => {{ stop = true; }});
              const steal = () => {{
                for (let n = 0; n < 400; n += 1) {{
                  for (const token of ['', '0'.repeat(64)]) {{
                    try {{ stolen.push(take(token, n).length); }} catch (e) {{}}
                  }}
                }}
                rounds += 1;
                if (stop) parent.postMessage({{type: typeof take, first, stolen, rounds}}, '*');
                else setTimeout(steal, 0);
              }};
              parent.postMessage('ready', '*');
              steal();
            <\/script>`;
            const settle = (p) => p.then((v) => v.items.length, (e) => 'rejected:' + e);
            window.addEventListener('message', (e) => {{
              if (e.data === 'ready') {{
                Promise.all([0, 1, 2].map(() =>
                    settle(window.clarimoHost.invoke('scan_folder', {{root, options}}))))
                  .then((answered) => {{
                    window.__answered = answered;
                    frame.contentWindow.postMessage('stop', '*');
                  }});
              }} else {{
                frame.remove();
                done(Object.assign(e.data, {{answered: window.__answered}}));
              }}
            }});
            document.body.appendChild(frame);""", self.tree, OPTIONS)
        self.assertEqual(outcome["type"], "function")
        self.assertEqual(outcome["first"], ["the command bridge holds no such answer"] * 6)
        self.assertEqual(outcome["stolen"], [])
        self.assertGreater(outcome["rounds"], 0)
        items = len(s.invoke("scan_folder", {"root": self.tree, "options": OPTIONS})
                    ["value"]["items"])
        self.assertEqual(outcome["answered"], [items] * 3)


class PageExtensionTest(unittest.TestCase):
    """The program beside a page extension that is missing or no library."""

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="clarimo-extension-")
        self.addCleanup(shutil.rmtree, self.temp, True)
        self.tree = os.path.join(self.temp, "tree")
        make_tree(self.tree)

    def copy_program(self, program, extension):
        """The program copied into a folder of its own, with `extension` (bytes,
        or None for none) in the place of its page extension."""
        folder = os.path.join(self.temp, "program")
        os.makedirs(folder, exist_ok=True)
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy2(program, copy)
        if extension is not None:
            os.makedirs(os.path.join(folder, "page-extension"))
            with open(os.path.join(folder, "page-extension", "libclarimo-page-extension.so"),
                      "wb") as f:
                f.write(extension)
        return folder, copy

    def test_a_missing_extension_stops_the_program_with_the_message(self):
        folder, program = self.copy_program(os.environ["CLARIMO_PROGRAM"], None)
        env = isolated_environment(os.path.join(self.temp, "run"), ":4711")
        run = subprocess.run([program], env=env, cwd=self.temp, capture_output=True, text=True,
                             timeout=60, check=False)
        self.assertEqual(run.returncode, 101, run.stderr)
        self.assertIn('error while running Clarimo: the page extension "'
                      + os.path.join(folder, "page-extension", "libclarimo-page-extension.so")
                      + "\" is missing", run.stderr)
        self.assertEqual(run.stdout, "")

    def test_an_extension_that_does_not_load_fails_the_calls_with_text(self):
        _, host = self.copy_program(os.environ["CLARIMO_TEST_HOST"], b"no library\n")
        cwd = os.path.join(self.temp, "cwd")
        os.makedirs(cwd)
        with Session(cwd=cwd, host=host) as s:
            reply = s.invoke("scan_folder", {"root": self.tree, "options": OPTIONS})
            self.assertFalse(reply["ok"], reply)
            self.assertTrue(reply["error"].startswith(
                "the command bridge cannot hand the answer of command scan_folder to the page: "),
                reply)
            # Failures need no extension: they reach the page as before.
            self.assertEqual(s.invoke("nothing", {}),
                             {"ok": False, "error": "Command nothing not found"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
