"""The page at load, the rules that tie the option controls together, and the
options object that the page sends with each command."""

import json

import page_support
from page_support import DEFAULT_OPTIONS, PageTest, make_tree


class LoadState(PageTest):
    def test_page_at_load(self):
        state = self.js("""
          const $ = (id) => document.getElementById(id);
          return {
            bodyClass: document.body.className,
            htmlClass: document.documentElement.className,
            counters: ['totalCount', 'changeCount', 'blockedCount'].map((id) => $(id).textContent),
            pill: $('statusPill').textContent,
            pillAnalyzed: $('statusPill').classList.contains('is-analyzed'),
            padding: $('numberPadding').value,
            paddingDisabled: $('numberPadding').disabled,
            paddingFieldClass: $('numberPaddingField').className,
            caseDisabled: $('caseMode').disabled,
            caseFieldClass: $('caseModeField').className,
            review: $('downloadButton').textContent,
            reviewIcon: $('downloadButton').firstElementChild.className,
            scan: $('scanButton').textContent,
            scanDisabled: $('scanButton').disabled,
            list: Array.from($('resultsList').children).map((c) => c.className + '|' + c.textContent),
            toast: $('toast').textContent,
            toastShown: $('toast').classList.contains('show'),
            dialogsOpen: [$('previewDialog').open, $('manualDialog').open],
            version: document.querySelector('.version-note').textContent,
            zoom: getComputedStyle(document.documentElement).zoom,
            hint: getComputedStyle(document.querySelector('.field-hint')).display,
            buttonsTyped: Array.from(document.querySelectorAll('button')).every((b) => b.type === 'button'),
            forms: Array.from(document.forms).map((f) => f.getAttribute('method')),
            values: ['caseMode', 'spaceMode', 'numberPaddingMode', 'maxLength'].map((id) => $(id).value),
            checks: ['filesOnly', 'ignoreSubfolders', 'hidePaths', 'ignoreHiddenSystem'].map((id) => $(id).checked),
          };
        """)
        self.assertEqual(self.s.title(), "Clarimo · Normalizador local de nombres · Velmora Studio")
        self.assertEqual(state["bodyClass"], "is-desktop-app")
        self.assertEqual(state["htmlClass"], "")  # not a Windows host: no 86% zoom
        self.assertEqual(state["zoom"], "1")
        self.assertEqual(state["counters"], ["0", "0", "0"])
        self.assertEqual(state["pill"], "Sin analizar")
        self.assertFalse(state["pillAnalyzed"])
        self.assertEqual(state["padding"], "1")
        self.assertTrue(state["paddingDisabled"])
        self.assertIn("disabled", state["paddingFieldClass"].split())
        self.assertFalse(state["caseDisabled"])
        self.assertNotIn("disabled", state["caseFieldClass"].split())
        self.assertEqual(state["review"], "✓Revisar y aplicar")
        self.assertEqual(state["reviewIcon"], "icon")
        self.assertEqual(state["scan"], "⌕Analizar")
        self.assertFalse(state["scanDisabled"])
        self.assertEqual(state["list"], ["empty-state|Indica una carpeta y pulsa Analizar."])
        self.assertEqual(state["toast"], "")
        self.assertFalse(state["toastShown"])
        self.assertEqual(state["dialogsOpen"], [False, False])
        self.assertEqual(state["version"], "Clarimo Versión 1.6")
        self.assertNotEqual(state["hint"], "none")
        self.assertTrue(state["buttonsTyped"])
        self.assertEqual(state["forms"], ["dialog", "dialog"])
        self.assertEqual(state["values"], ["preserve", "underscore", "auto", "120"])
        self.assertEqual(state["checks"], [False, False, False, True])
        self.screenshot("load")

    def test_platform_mark(self):
        # The head's own inline script, run against stand-in navigators.
        cases = [
            ({"userAgentData": {"platform": "Windows"}, "platform": "Linux x86_64"}, True),
            ({"userAgentData": {"platform": ""}, "platform": "Win32"}, True),
            ({"platform": "wInDoWs"}, True),
            ({"userAgentData": {"platform": "Linux"}, "platform": "Win32"}, False),
            ({"platform": "MacIntel"}, False),
            ({}, False),
        ]
        results = self.s.execute_async("""
          const [cases, done] = arguments;
          fetch('./index.html').then((r) => r.text()).then((html) => {
            const source = new DOMParser().parseFromString(html, 'text/html').head.querySelector('script').textContent;
            done(cases.map((nav) => {
              const classes = new Set();
              const doc = {documentElement: {classList: {add: (c) => classes.add(c)}}};
              new Function('navigator', 'document', source)(nav, doc);
              return classes.has('is-windows');
            }));
          }, (e) => done('fetch failed: ' + e));
        """, [c[0] for c in cases])
        self.assertEqual(results, [c[1] for c in cases])

    def test_manual_opens_and_closes(self):
        self.s.click(self.s.find("#openManualButton"))
        self.assertTrue(self.js("return document.getElementById('manualDialog').open;"))
        headings = self.js("return Array.from(document.querySelectorAll('.manual-content h3')).map((h) => h.textContent);")
        self.assertEqual(headings, ["Flujo de trabajo", "Reglas principales", "Seguridad"])
        self.screenshot("manual")
        self.s.click(self.s.find("#closeManualButton"))
        self.assertFalse(self.js("return document.getElementById('manualDialog').open;"))


class ControlRules(PageTest):
    def setUp(self):
        super().setUp()
        make_tree(self.root, ["Foto 1.JPG", "clip 3.txt"])
        self.load_spied()

    def scan_calls(self):
        return [c for c in self.calls() if c["cmd"] == "scan_folder"]

    def sent_options(self):
        """The options object of the last scan call, as JSON text (key order kept)."""
        return json.loads(self.scan_calls()[-1]["json"])["options"]

    def first_scan(self):
        self.scan_path(self.root)
        call = self.scan_calls()[-1]
        self.assertEqual(list(json.loads(call["json"]).keys()), ["root", "options"])
        self.assertEqual(call["args"]["root"], self.root)

    def change_and_wait(self, element_id, value):
        before = len(self.toasts())
        self.set_control(element_id, value)
        self.wait_toasts(before + 1)
        return self.sent_options()

    def test_default_options_in_order(self):
        self.first_scan()
        raw = self.scan_calls()[-1]["json"]
        options = json.loads(raw)["options"]
        self.assertEqual(options, DEFAULT_OPTIONS)
        self.assertEqual(list(options.keys()), list(DEFAULT_OPTIONS.keys()))
        self.assertNotIn("effectiveNumberPadding", options)

    def test_padding_rule(self):
        self.first_scan()
        cases = [
            # (control, value, field text after, disabled after, numberPadding sent)
            ("numberPaddingMode", "manual", "2", False, 2),
            ("numberPadding", "5", "5", False, 5),
            ("numberPadding", "0", "2", False, 2),
            ("numberPadding", "-3", "2", False, 2),
            ("numberPadding", "", "2", False, 2),
            ("numberPadding", "7", "7", False, 7),
            ("numberPaddingMode", "auto", "1", True, "auto"),
            ("numberPaddingMode", "manual", "2", False, 2),  # not the 7 held before "auto"
        ]
        for control, value, shown, disabled, sent in cases:
            with self.subTest(control=control, value=value):
                options = self.change_and_wait(control, value)
                self.assertEqual(self.js("return document.getElementById('numberPadding').value;"), shown)
                self.assertEqual(self.js("return document.getElementById('numberPadding').disabled;"), disabled)
                field_class = self.js("return document.getElementById('numberPaddingField').className;")
                self.assertEqual("disabled" in field_class.split(), disabled)
                self.assertEqual(options["numberPadding"], sent)
                self.assertIs(type(options["numberPadding"]), type(sent))

    def test_max_length_sent_as_typed(self):
        self.first_scan()
        for typed, sent in [("", 120), ("0", 0), ("500", 500), ("40", 40)]:
            with self.subTest(typed=typed):
                self.assertEqual(self.change_and_wait("maxLength", typed)["maxLength"], sent)

    def test_title_compact_disables_case_but_sends_it(self):
        self.first_scan()
        self.change_and_wait("caseMode", "upper")
        options = self.change_and_wait("spaceMode", "titleCompact")
        self.assertTrue(self.js("return document.getElementById('caseMode').disabled;"))
        self.assertIn("disabled", self.js("return document.getElementById('caseModeField').className;").split())
        self.assertEqual(options["caseMode"], "upper")
        self.assertEqual(options["spaceMode"], "titleCompact")
        options = self.change_and_wait("spaceMode", "dash")
        self.assertFalse(self.js("return document.getElementById('caseMode').disabled;"))
        self.assertEqual(options["spaceMode"], "dash")

    def test_toggles_rescan_with_their_values(self):
        self.first_scan()
        expected = dict(DEFAULT_OPTIONS)
        for toggle in ["filesOnly", "ignoreSubfolders", "hidePaths", "ignoreHiddenSystem"]:
            with self.subTest(toggle=toggle):
                before = len(self.toasts())
                self.s.click(self.s.find("#" + toggle))
                self.wait_toasts(before + 1)
                expected[toggle] = not expected[toggle]
                self.assertEqual(self.sent_options(), expected)

    def test_controls_before_any_scan_start_nothing(self):
        self.set_control("numberPaddingMode", "manual")
        self.s.click(self.s.find("#filesOnly"))
        self.assertEqual(self.js("return document.getElementById('numberPadding').value;"), "2")
        self.assertEqual(self.calls(), [])

    def test_controls_after_a_failed_scan_start_nothing(self):
        self.scan_path(self.root + "/missing")
        self.assertEqual(self.list_message(), [1, "La ruta indicada no es una carpeta."])
        count = len(self.calls())
        self.set_control("maxLength", "30")
        self.s.click(self.s.find("#hidePaths"))
        self.assertEqual(len(self.calls()), count)

    def test_folder_button_passes_the_command_name_alone(self):
        self.set_zenity_answer(self.root)
        before = len(self.toasts())
        self.s.click(self.s.find("#selectFolderButton"))
        self.wait_toasts(before + 2)
        select = [c for c in self.calls() if c["cmd"] == "select_folder"]
        self.assertEqual(len(select), 1)
        self.assertEqual(select[0]["argc"], 1)  # the command name alone
        self.assertEqual({c["cmd"] for c in self.calls()}, {"select_folder", "scan_folder"})


if __name__ == "__main__":
    page_support.main()
