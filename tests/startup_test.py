"""Start-up without a usable display: the program stops with exit code 101
and says why, before it creates any web view (nothing is written to HOME)."""

import os
import subprocess
import tempfile
import unittest

from clarimo_wd import isolated_environment


class StartupTest(unittest.TestCase):
    def run_program(self, display):
        with tempfile.TemporaryDirectory(prefix="clarimo-startup-") as root:
            env = isolated_environment(root, display or "")
            home = env["HOME"]
            if not display:
                del env["DISPLAY"]
            run = subprocess.run([os.environ["CLARIMO_PROGRAM"]], env=env, cwd=home,
                                 capture_output=True, text=True, timeout=60, check=False)
            written = sorted(os.path.relpath(os.path.join(d, f), home)
                             for d, _, files in os.walk(home) for f in files)
        return run, written

    def test_without_a_display_the_program_exits_101_with_the_message(self):
        cases = [
            (None, "error while running Clarimo: no display to open a window on"),
            (":4711", 'error while running Clarimo: the display ":4711" cannot be opened'),
        ]
        for display, message in cases:
            with self.subTest(display=display):
                run, written = self.run_program(display)
                self.assertEqual(run.returncode, 101, run.stderr)
                self.assertIn(message, run.stderr)
                self.assertEqual(run.stdout, "")
                self.assertEqual(written, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
