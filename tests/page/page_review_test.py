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
        toasts = self.wait_toasts(before + 1)
        self.assertEqual(toasts[before:], ["Cambios aplicados: 3. Registro guardado."])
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
        self.assertEqual(states["Mi_Dir/y_z.txt"], ["state-badge renamed|Renombrado"])
        self.assertEqual(states["Mi_Dir/ok.txt"], ["state-badge same|Sin cambios"])
        self.assertEqual(states["Deja Esto.txt"], ["state-badge ok|Propuesto cambio"])
        self.assertEqual(self.row("Otro_Nombre.txt")["classes"], "result-row changed")
        self.screenshot("applied")

        # Later rescans with other options keep the marks of the last apply.
        before = len(self.toasts())
        self.s.click(self.s.find("#hidePaths"))
        self.wait_toasts(before + 1)
        self.assertEqual(self.row("Otro_Nombre.txt")["badges"], ["state-badge renamed|Renombrado"])

    def confirm_all_but(self, *kept):
        """Opens the review, unticks the rows of `kept` and applies the rest;
        returns the number of messages shown before the apply."""
        self.s.click(self.s.find("#downloadButton"))
        olds = self.js("return Array.from(document.querySelectorAll('#previewList .old-name')).map((e) => e.textContent);")
        for old in kept:
            self.s.click(self.s.find_all("#previewList .preview-row")[olds.index(old)])
        before = len(self.toasts())
        self.s.click(self.s.find("#confirmApplyButton"))
        return before

    def test_apply_message_stays_after_its_rescan(self):
        make_tree(self.root, ["Otro Nombre.txt", "Deja Esto.txt"])
        self.scan_path(self.root)
        before = self.confirm_all_but("Deja Esto.txt")
        # The rescan has drawn the table, and its own message did not replace
        # the apply's.
        self.assertEqual(self.wait_toasts(before + 1)[before:], ["Cambios aplicados: 1. Registro guardado."])
        self.assertEqual(self.row("Otro_Nombre.txt")["badges"], ["state-badge renamed|Renombrado"])
        self.assertEqual(self.text_of("statusPill"), "Analizado / Vista previa")
        self.assertEqual(self.text_of("toast"), "Cambios aplicados: 1. Registro guardado.")
        self.assertTrue(self.js("return document.getElementById('toast').classList.contains('show');"))

        # Any other scan shows its own message again: the button, a control.
        self.s.click(self.s.find("#scanButton"))
        self.assertEqual(self.wait_toasts(before + 2)[-1], "Vista previa lista. Revisa la tabla antes de aplicar.")
        self.s.click(self.s.find("#hidePaths"))
        self.assertEqual(self.wait_toasts(before + 3)[-1], "Vista previa lista. Revisa la tabla antes de aplicar.")

    def test_failed_rescan_after_an_apply(self):
        # The typed path runs through a folder that the apply renames: the
        # apply's own scan finds the folder, the rescan after it cannot.
        make_tree(self.root, ["Sub Dir/ok.txt"])
        self.scan_path(os.path.join(self.root, "Sub Dir", ".."))
        before = self.confirm_all_but()
        toasts = self.wait_toasts(before + 1)
        self.assertEqual(listing(self.root), ["Sub_Dir/", "Sub_Dir/ok.txt"])
        # The apply's message is the news; the rescan's error is the list's only
        # block, as after any failed scan.
        self.assertEqual(toasts[before:], ["Cambios aplicados: 1. Registro guardado."])
        self.assertEqual(self.list_message(), [1, "La ruta indicada no es una carpeta."])
        self.assertEqual(self.text_of("statusPill"), "Sin analizar")
        self.assertEqual(self.counters(), ["0", "0", "0"])
        # A scan that the user starts shows its error as a message again.
        self.s.click(self.s.find("#scanButton"))
        self.assertEqual(self.wait_toasts(before + 2)[-1], "La ruta indicada no es una carpeta.")

    def test_renamed_inside_folders_renamed_by_the_same_apply(self):
        make_tree(self.root, ["Rollo 1/Toma 1.mov", "Rollo 1/Sub Rollo/Toma 2.mov", "Rollo 1/bien.mov",
                              "Rollo 1/Deja Esto.mov", "limpio/Toma 3.mov", "Rollo 2/Toma 4.mov"])
        self.scan_path(self.root)
        before = self.confirm_all_but("Rollo 1/Deja Esto.mov", "Rollo 2")
        self.wait_toasts(before + 1)
        # Each row of the rescan, by its path now: renamed by the apply or not.
        expected = {
            "Rollo_1": "renamed|Renombrado",
            "Rollo_1/Toma_1.mov": "renamed|Renombrado",  # in a renamed folder
            "Rollo_1/Sub_Rollo": "renamed|Renombrado",  # folder in a renamed folder
            "Rollo_1/Sub_Rollo/Toma_2.mov": "renamed|Renombrado",  # two renamed folders up
            "Rollo_1/bien.mov": "same|Sin cambios",  # moved with its folder, not renamed
            "Rollo_1/Deja Esto.mov": "ok|Propuesto cambio",  # left out of the apply
            "limpio": "same|Sin cambios",
            "limpio/Toma_3.mov": "renamed|Renombrado",  # folder unchanged
            "Rollo 2": "ok|Propuesto cambio",  # left out, its file applied
            "Rollo 2/Toma_4.mov": "renamed|Renombrado",
        }
        self.assertEqual({r["old"]: r["badges"] for r in self.rows()},
                         {old: ["state-badge " + state] for old, state in expected.items()})
        # The run record keeps each target as the apply named it, under the
        # folders' names before the apply.
        record, = glob.glob(os.path.join(self.cwd, "outputs", "rename-log-*.json"))
        with open(record, encoding="utf-8") as f:
            targets = {os.path.relpath(entry["to"], self.root) for entry in json.load(f)["applied"]}
        self.assertEqual(targets, {"Rollo_1", "Rollo 1/Toma_1.mov", "Rollo 1/Sub_Rollo",
                                   "Rollo 1/Sub Rollo/Toma_2.mov", "limpio/Toma_3.mov",
                                   "Rollo 2/Toma_4.mov"})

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
