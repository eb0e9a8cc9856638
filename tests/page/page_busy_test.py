"""The page shows its busy state while a command works: the test host holds
each command's answer while a gate file exists (CLARIMO_HOLD_ANSWERS), so the
page is read while the command has run and its answer has not arrived."""

import glob
import os
import shutil
import tempfile
import unittest

from page_support import INDEX, Session, listing, make_tree
from clarimo_wd import poll



class HeldAnswers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="clarimo-busy-")
        cls.cwd = os.path.join(cls.temp, "cwd")
        os.makedirs(cls.cwd)
        cls.gate = os.path.join(cls.temp, "hold")
        cls.held = cls.gate + ".held"
        cls.s = Session(cwd=cls.cwd, env_extra={"CLARIMO_HOLD_ANSWERS": cls.gate})
        cls.s.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.s.__exit__(None, None, None)
        shutil.rmtree(cls.temp, ignore_errors=True)

    def setUp(self):
        self.root = os.path.realpath(os.path.join(tempfile.mkdtemp(dir=self.temp), "root"))
        make_tree(self.root, ["Mi Dir/y z.txt", "Otro Nombre.txt", "bien.txt"])
        self.s.navigate(INDEX)
        self.s.wait_for("document.readyState === 'complete' && !!document.getElementById('toast')")

    def tearDown(self):
        self.release()

    def hold(self):
        with open(self.gate, "w"):
            pass

    def release(self):
        if os.path.exists(self.gate):
            os.remove(self.gate)

    def held_command(self):
        """Waits until the host holds an answer; returns that command's name."""
        def held():
            with open(self.held) as f:
                return f.read()
        return poll(held, 30, "an answer held by the test host", errors=OSError)

    def page(self):
        return self.s.execute("""
          const b = document.getElementById('scanButton');
          return {button: b.textContent, disabled: b.disabled,
                  pill: document.getElementById('statusPill').textContent,
                  dialog: document.getElementById('previewDialog').open,
                  toast: document.getElementById('toast').textContent,
                  rows: document.querySelectorAll('#resultsList .result-row').length};""")

    def scan(self):
        self.s.execute("document.getElementById('rootPath').value = arguments[0];", self.root)
        self.s.click(self.s.find("#scanButton"))

    def test_scan_shows_analizando_until_its_answer_arrives(self):
        self.hold()
        self.scan()
        self.assertEqual(self.held_command(), "scan_folder")
        shown = self.page()
        self.assertEqual((shown["button"], shown["disabled"], shown["rows"]),
                         ("⌕Analizando", True, 0))
        self.release()
        self.s.wait_for("!document.getElementById('scanButton').disabled", 30)
        shown = self.page()
        self.assertEqual(shown["button"], "⌕Analizar")
        self.assertGreater(shown["rows"], 0)

    def test_apply_shows_aplicando_with_the_review_closed_until_its_answer_arrives(self):
        self.scan()
        self.s.wait_for("document.querySelectorAll('#resultsList .result-row').length > 0", 30)
        self.s.wait_for("!document.getElementById('scanButton').disabled", 30)
        self.s.click(self.s.find("#downloadButton"))
        self.s.wait_for("document.getElementById('previewDialog').open")
        self.hold()
        self.s.click(self.s.find("#confirmApplyButton"))
        self.assertEqual(self.held_command(), "apply_changes")
        # The renames are done on disk; the page still waits for the answer.
        self.assertIn("Otro_Nombre.txt", listing(self.root))
        self.assertEqual(len(glob.glob(os.path.join(self.cwd, "outputs", "rename-log-*"))), 1)
        shown = self.page()
        self.assertEqual((shown["pill"], shown["dialog"]), ("Aplicando", False))
        self.release()
        self.s.wait_for("document.getElementById('statusPill').textContent !== 'Aplicando'", 30)


if __name__ == "__main__":
    unittest.main(verbosity=2)
