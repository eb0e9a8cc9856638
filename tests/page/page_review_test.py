"""The review dialog and the apply: selectable and warned rows, the counter,
select-all, the confirm button, the apply with its rescan, apply errors, and
the guard that keeps the review and the apply to an answered scan."""

import glob
import json
import os
import shutil
import time

import page_support
from page_support import PageTest, listing, make_tree

EXISTS = "Ya existe un elemento con ese nombre"


class Review(PageTest):
    def setUp(self):
        super().setUp()
        make_tree(self.root, ["A 1.txt", "B 2.txt", "C 3.txt", "D 4.txt", "E 5.txt",
                              "Thumbs .db", "Thumbs.db", "limpio.txt"])
        self.scan_path(self.root)

    def open_review(self):
        self.s.click(self.s.find("#downloadButton"))
        self.assertTrue(self.js("return document.getElementById('previewDialog').open;"))

    def review(self):
        return self.js("""
          const $ = (id) => document.getElementById(id);
          return {
            count: $('selectedCount').textContent,
            all: $('selectAllChanges').checked,
            partly: $('selectAllChanges').indeterminate,
            confirm: $('confirmApplyButton').disabled,
            rows: Array.from(document.querySelectorAll('#previewList .preview-row')).map((r) => ({
              classes: r.className,
              old: r.querySelector('.old-name').textContent,
              new: r.querySelector('.new-name').textContent,
              checked: r.querySelector('.preview-check').checked,
              disabled: r.querySelector('.preview-check').disabled,
              badge: r.querySelector(':scope > .state-badge').className + '|'
                     + r.querySelector(':scope > .state-badge').textContent,
            })),
          };
        """)

    def click_row(self, old):
        olds = [r["old"] for r in self.review()["rows"]]
        self.s.click(self.s.find_all("#previewList .preview-row")[olds.index(old)])

    def test_rows_counter_and_select_all(self):
        self.s.click(self.s.find('.sort-button[data-sort-key="name"]'))
        self.s.click(self.s.find('.sort-button[data-sort-key="name"]'))  # table descending
        self.open_review()
        state = self.review()
        ids = {i["name"]: i["id"] for i in self.s.invoke(
            "scan_folder", {"root": self.root, "options": page_support.DEFAULT_OPTIONS})["value"]["items"]}
        changed = sorted(["A 1.txt", "B 2.txt", "C 3.txt", "D 4.txt", "E 5.txt", "Thumbs .db"], key=ids.get)
        self.assertEqual([r["old"] for r in state["rows"]], changed)  # result order, not the table's
        for row in state["rows"]:
            with self.subTest(row=row["old"]):
                warned = row["old"] == "Thumbs .db"
                self.assertEqual(row["classes"], "preview-row blocked" if warned else "preview-row")
                self.assertEqual(row["checked"], not warned)
                self.assertEqual(row["disabled"], warned)
                self.assertEqual(row["badge"], "state-badge warn|" + EXISTS if warned else "state-badge ok|Procesar")
                self.assertEqual(row["new"], row["old"].replace(" ", "_").replace("_.db", ".db"))
        self.assertEqual([state["count"], state["all"], state["partly"], state["confirm"]],
                         ["5 de 5 seleccionados", True, False, False])
        self.screenshot("review")

        self.click_row("C 3.txt")
        state = self.review()
        self.assertEqual([state["count"], state["all"], state["partly"], state["confirm"]],
                         ["4 de 5 seleccionados", False, True, False])
        self.click_row("Thumbs .db")  # a warned row cannot be ticked
        self.assertEqual(self.review()["count"], "4 de 5 seleccionados")
        self.assertFalse([r for r in self.review()["rows"] if r["old"] == "Thumbs .db"][0]["checked"])

        self.s.click(self.s.find("#selectAllChanges"))  # from the mixed state: all
        state = self.review()
        self.assertEqual([state["count"], state["all"], state["partly"]], ["5 de 5 seleccionados", True, False])
        self.assertEqual([r["checked"] for r in state["rows"]], [r["old"] != "Thumbs .db" for r in state["rows"]])

        self.s.click(self.s.find("#selectAllChanges"))  # none
        state = self.review()
        self.assertEqual([state["count"], state["all"], state["partly"], state["confirm"]],
                         ["0 de 5 seleccionados", False, False, True])
        self.s.click(self.s.find("#confirmApplyButton"))  # disabled: nothing happens
        self.assertTrue(self.js("return document.getElementById('previewDialog').open;"))

        # Closing keeps nothing: the next opening starts with every selectable row ticked.
        self.s.click(self.s.find("#cancelPreviewButton"))
        self.assertFalse(self.js("return document.getElementById('previewDialog').open;"))
        self.open_review()
        self.assertEqual(self.review()["count"], "5 de 5 seleccionados")
        self.s.click(self.s.find("#closePreviewButton"))
        self.assertFalse(self.js("return document.getElementById('previewDialog').open;"))
        self.assertEqual(sorted(os.listdir(self.root)), sorted(["A 1.txt", "B 2.txt", "C 3.txt", "D 4.txt",
                                                                "E 5.txt", "Thumbs .db", "Thumbs.db",
                                                                "limpio.txt"]))

    def test_nothing_selectable_opens_nothing(self):
        clean = os.path.join(self.tmp, "limpia")
        make_tree(clean, ["ok.txt", "Thumbs .db", "Thumbs.db"])  # one change, warned
        self.scan_path(clean)
        self.s.click(self.s.find("#downloadButton"))
        self.assertFalse(self.js("return document.getElementById('previewDialog').open;"))

    def test_no_review_while_a_scan_is_unanswered(self):
        # The scan starts and, in the same turn of the page's event loop, the
        # review is asked for: the scan on display may be about to change.
        opened = self.js("""
          document.getElementById('scanButton').click();
          document.getElementById('downloadButton').click();
          return document.getElementById('previewDialog').open;
        """)
        self.assertFalse(opened)
        self.wait_toasts(2)
        self.open_review()

    def test_no_apply_while_a_scan_is_unanswered(self):
        self.open_review()
        state = self.js("""
          document.getElementById('scanButton').click();
          document.getElementById('confirmApplyButton').click();
          return [document.getElementById('previewDialog').open,
                  document.getElementById('statusPill').textContent];
        """)
        self.assertEqual(state, [True, "Analizado / Vista previa"])
        self.wait_toasts(2)
        time.sleep(0.3)
        self.assertIn("A 1.txt", os.listdir(self.root))
        self.assertEqual(glob.glob(os.path.join(self.cwd, "outputs", "*")), [])


class Apply(PageTest):
    def test_apply_and_rescan(self):
        make_tree(self.root, ["Mi Dir/y z.txt", "Mi Dir/ok.txt", "Otro Nombre.txt", "Deja Esto.txt", "bien.txt"])
        self.scan_path(self.root)
        self.s.click(self.s.find("#downloadButton"))
        olds = self.js("return Array.from(document.querySelectorAll('#previewList .old-name')).map((e) => e.textContent);")
        self.assertEqual(sorted(olds), sorted(["Mi Dir", "Mi Dir/y z.txt", "Otro Nombre.txt", "Deja Esto.txt"]))
        self.s.click(self.s.find_all("#previewList .preview-row")[olds.index("Deja Esto.txt")])
        self.assertEqual(self.text_of("selectedCount"), "3 de 4 seleccionados")
        records_before = set(glob.glob(os.path.join(self.cwd, "outputs", "rename-log-*.json")))
        before = len(self.toasts())
        pill = self.js("""
          document.getElementById('confirmApplyButton').click();
          return [document.getElementById('previewDialog').open,
                  document.getElementById('statusPill').textContent];
        """)
        self.assertEqual(pill, [False, "Aplicando"])
        toasts = self.wait_toasts(before + 2)
        self.assertEqual(toasts[before:], ["Cambios aplicados: 3. Registro guardado.",
                                           "Vista previa lista. Revisa la tabla antes de aplicar."])
        self.assertEqual(listing(self.root), sorted(["Mi_Dir/", "Mi_Dir/y_z.txt", "Mi_Dir/ok.txt",
                                                     "Otro_Nombre.txt", "Deja Esto.txt", "bien.txt"]))
        records = set(glob.glob(os.path.join(self.cwd, "outputs", "rename-log-*.json"))) - records_before
        self.assertEqual(len(records), 1)
        with open(records.pop(), encoding="utf-8") as f:
            self.assertEqual(len(json.load(f)["applied"]), 3)

        self.assertEqual(self.text_of("statusPill"), "Analizado / Vista previa")
        states = {r["old"]: r["badges"] for r in self.rows()}
        self.assertEqual(states["Otro_Nombre.txt"], ["state-badge renamed|Renombrado"])
        self.assertEqual(states["Mi_Dir"], ["state-badge renamed|Renombrado"])
        # Renamed inside a folder the same apply renamed: its recorded path names
        # the folder's old name, so the rescan does not mark it.
        self.assertEqual(states["Mi_Dir/y_z.txt"], ["state-badge same|Sin cambios"])
        self.assertEqual(states["Deja Esto.txt"], ["state-badge ok|Propuesto cambio"])
        self.assertEqual(self.row("Otro_Nombre.txt")["classes"], "result-row changed")
        self.screenshot("applied")

        # Later rescans with other options keep the marks of the last apply.
        before = len(self.toasts())
        self.s.click(self.s.find("#hidePaths"))
        self.wait_toasts(before + 1)
        self.assertEqual(self.row("Otro_Nombre.txt")["badges"], ["state-badge renamed|Renombrado"])

    def test_apply_error_keeps_the_table(self):
        make_tree(self.root, ["Otro Nombre.txt"])
        self.scan_path(self.root)
        self.s.click(self.s.find("#downloadButton"))
        shutil.rmtree(self.root)  # the folder goes away before the apply
        before = len(self.toasts())
        self.s.click(self.s.find("#confirmApplyButton"))
        toasts = self.wait_toasts(before + 1)
        self.assertEqual(toasts[before:], ["La ruta indicada no es una carpeta."])
        self.assertEqual(self.text_of("statusPill"), "Error")
        self.assertTrue(self.js("return document.getElementById('statusPill').classList.contains('is-analyzed');"))
        self.assertEqual([r["old"] for r in self.rows()], ["Otro Nombre.txt"])
        self.assertEqual(self.counters(), ["1", "1", "0"])


if __name__ == "__main__":
    page_support.main()
