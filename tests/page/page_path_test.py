"""Choosing the folder: Enter, paste and change in the path field, file://
texts, the folder button with the chooser and the typed-path prompt."""

import os
import urllib.parse

import page_support
from page_support import CONTROL, ENTER, PageTest, key_chord, make_tree

READY = "Ruta local preparada. Pulsa Analizar."
REFUSED = "Pega una ruta local absoluta, por ejemplo /Volumes/Disco/Carpeta."
CHOSEN = "Carpeta local seleccionada."
PROMPT = "Pega la ruta local de la carpeta:"
CHANGES = "Vista previa lista. Revisa la tabla antes de aplicar."

# Answers once every task the page had queued has run (a zero timeout queued
# now runs after those queued before it), with the number of bridge calls the
# spied page has made by then.
_AFTER_QUEUED_TASKS = """
  const done = arguments[arguments.length - 1];
  window.setTimeout(() => done(window.__calls.length), 0);
"""


def wait_until_quiet(test, timeout=20):
    """On the spied page: waits until the page has nothing left under way
    that could show a text or start a scan: every bridge call it made is
    answered, every task queued before has run, and no call came in the
    meantime. What it shows then is all that the step before it does."""
    made = -1
    while True:
        test.s.wait_for("window.__calls.every((c) => c.answeredAt !== undefined)", timeout)
        now = test.s.execute_async(_AFTER_QUEUED_TASKS)
        if now == made:
            return
        made = now


class PathField(PageTest):
    def setUp(self):
        super().setUp()
        # A folder name with a space and an accent, so that file:// texts
        # carry escapes.
        self.folder = os.path.join(self.root, "Mis Vídeos")
        make_tree(self.folder, ["clip 1.MOV"])

    def field(self):
        return self.js("return document.getElementById('rootPath').value;")

    def shown_names(self):
        return [r["old"] for r in self.rows()]

    def test_enter_scans_the_typed_path(self):
        self.type_path(self.folder, enter=True)
        toasts = self.wait_toasts(1)
        self.assertEqual(toasts[0], CHANGES)
        self.assertEqual(self.shown_names(), ["clip 1.MOV"])
        self.assertEqual(self.counters(), ["1", "1", "0"])

    def test_enter_on_an_empty_field_reports_the_back_end_refusal(self):
        self.s.send_keys(self.s.find("#rootPath"), ENTER)
        toasts = self.wait_toasts(1)
        self.assertEqual(toasts, ["Indica una ruta local válida."])
        self.assertEqual(self.list_message(), [1, "Indica una ruta local válida."])
        self.assertEqual(self.text_of("statusPill"), "Sin analizar")

    def test_committed_change_trims_and_scans(self):
        self.set_control("rootPath", "   " + self.folder + " \n")
        self.wait_toasts(1)
        self.assertEqual(self.field(), self.folder)
        self.assertEqual(self.shown_names(), ["clip 1.MOV"])

    def test_blank_change_or_paste_starts_nothing(self):
        self.load_spied()
        self.set_control("rootPath", "   ")
        self.js("""
          const f = document.getElementById('rootPath');
          f.value = '  ';
          f.dispatchEvent(new Event('paste', {bubbles: true}));
        """)
        wait_until_quiet(self)
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.toasts(), [])
        self.assertEqual(self.list_message(), [1, "Indica una carpeta y pulsa Analizar."])

    def test_paste_scans_the_pasted_path(self):
        # A real paste: the path is copied from a scratch field of the page and
        # pasted into the path field with the keyboard.
        self.js("""
          const t = document.createElement('textarea');
          t.value = arguments[0];
          document.body.append(t);
          t.focus();
          t.select();
        """, self.folder)
        key_chord(self.s, CONTROL, "c")
        self.s.click(self.s.find("#rootPath"))
        key_chord(self.s, CONTROL, "v")
        self.wait_toasts(1)
        self.assertEqual(self.field(), self.folder)
        self.assertEqual(self.shown_names(), ["clip 1.MOV"])

    def test_file_urls_are_decoded_into_the_field(self):
        self.load_spied()
        quoted = urllib.parse.quote(self.folder)
        cases = [
            ("file://" + quoted, "change"),
            ("file://localhost" + quoted, "change"),  # the host is dropped
            ("  file://" + self.folder + "  ", "enter"),  # unescaped characters stand for themselves
            ("file://" + quoted + "/sub/..", "enter"),  # dot segments resolve, leaving the last "/"
        ]
        for text, how in cases:
            with self.subTest(text=text, how=how):
                self.js("window.__toasts = []; document.getElementById('rootPath').value = '';")
                if how == "change":
                    self.set_control("rootPath", text)
                else:
                    self.js("document.getElementById('rootPath').value = arguments[0];", text)
                    self.s.send_keys(self.s.find("#rootPath"), ENTER)
                # Enter may be followed by the change event's own scan.
                wait_until_quiet(self)
                self.wait_toasts(1)
                self.assertEqual(self.field().rstrip("/"), self.folder)
                self.assertEqual(self.shown_names(), ["clip 1.MOV"])

    def test_undecodable_file_url(self):
        self.load_spied()
        text = "file://" + self.root + "/%ZZ"
        decoder_error = self.js("try { decodeURIComponent('%ZZ'); return null; } catch (e) { return e.message; }")
        self.assertTrue(decoder_error)
        # A change or a paste of it ends quietly, leaving the field as typed.
        self.set_control("rootPath", text)
        self.js("document.getElementById('rootPath').dispatchEvent(new Event('paste', {bubbles: true}));")
        wait_until_quiet(self)
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.toasts(), [])
        self.assertEqual(self.field(), text)
        # Enter runs the scan, which reports the decoder's own text.
        self.s.send_keys(self.s.find("#rootPath"), ENTER)
        self.assertEqual(self.wait_toasts(1), [decoder_error])
        self.assertEqual(self.list_message(), [1, decoder_error])
        self.assertEqual(self.counters(), ["0", "0", "0"])


class FolderButton(PageTest):
    def setUp(self):
        super().setUp()
        make_tree(self.root, ["Informe Final.PDF"])

    def field(self):
        return self.js("return document.getElementById('rootPath').value;")

    def click_button(self):
        self.s.click(self.s.find("#selectFolderButton"))

    def test_chosen_folder_is_scanned(self):
        self.set_zenity_answer(self.root)
        self.click_button()
        toasts = self.wait_toasts(2)
        self.assertEqual(toasts, [CHOSEN, CHANGES])
        self.assertEqual(self.field(), self.root)
        self.assertEqual([r["old"] for r in self.rows()], ["Informe Final.PDF"])
        self.s.wait_for("!document.getElementById('selectFolderButton').disabled")

    def test_cancel_opens_the_prompt_with_the_default(self):
        self.click_button()
        self.assertEqual(self.wait_alert(), PROMPT)
        self.s.accept_alert()  # takes the proposed "/Volumes/"
        toasts = self.wait_toasts(2)
        self.assertEqual(self.field(), "/Volumes/")
        self.assertIn(READY, toasts)
        self.assertIn("La ruta indicada no es una carpeta.", toasts)
        self.s.wait_for("!document.getElementById('selectFolderButton').disabled")

    def test_cancel_proposes_the_field_text(self):
        self.js("document.getElementById('rootPath').value = arguments[0];", self.root)
        self.click_button()
        self.assertEqual(self.wait_alert(), PROMPT)
        self.s.accept_alert()
        toasts = self.wait_toasts(2)
        self.assertEqual(toasts[0], READY)
        self.assertEqual(toasts[1], CHANGES)
        self.assertEqual([r["old"] for r in self.rows()], ["Informe Final.PDF"])

    def test_prompt_answers(self):
        self.load_spied()
        cases = [
            # (answer or None to dismiss, toasts expected, field after)
            ("   ", [REFUSED], ""),
            (None, [], ""),
            ("  " + self.root + "  ", [READY, CHANGES], self.root),
        ]
        for answer, expected, field_after in cases:
            with self.subTest(answer=answer):
                self.js("window.__toasts = []; document.getElementById('rootPath').value = '';")
                self.click_button()
                self.wait_alert()
                if answer is None:
                    self.s.dismiss_alert()
                else:
                    self.s.send_alert_text(answer)
                    self.s.accept_alert()
                self.s.wait_for("!document.getElementById('selectFolderButton').disabled")
                wait_until_quiet(self)
                self.assertEqual(self.toasts(), expected)
                self.assertEqual(self.field(), field_after)
        self.assertEqual([r["old"] for r in self.rows()], ["Informe Final.PDF"])

    def test_undecodable_answer_prompts_once_more(self):
        self.load_spied()
        self.click_button()
        self.wait_alert()
        self.s.send_alert_text("file:///tmp/%ZZ")
        self.s.accept_alert()
        # The chooser's answer was empty; the prompt's undecodable answer
        # leads to a second prompt, whose undecodable answer ends quietly.
        self.assertEqual(self.wait_alert(), PROMPT)
        self.s.send_alert_text("file:///tmp/%ZZ")
        self.s.accept_alert()
        self.s.wait_for("!document.getElementById('selectFolderButton').disabled")
        wait_until_quiet(self)
        self.assertEqual([c["cmd"] for c in self.calls()], ["select_folder"])
        self.assertEqual(self.toasts(), [])
        self.assertEqual(self.field(), "")


if __name__ == "__main__":
    page_support.main()
