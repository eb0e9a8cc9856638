"""Sorting the results table by type, current name and state, both ways, with
the Spanish collation; on the English page, by its own state texts."""

import page_support
from page_support import DEFAULT_OPTIONS, ENGLISH, PageTest, make_tree

LONG = "x" * 130 + ".txt"


class SortHelpers(PageTest):
    def ids(self):
        """Current name (as the table shows it) to id, from the back end's own scan."""
        reply = self.s.invoke("scan_folder", {"root": self.root, "options": DEFAULT_OPTIONS})
        self.assertTrue(reply["ok"], reply)
        return {item["relativePath"]: item["id"] for item in reply["value"]["items"]}

    def shown(self):
        return [r["old"] for r in self.rows()]

    def click_sort(self, key):
        self.s.click(self.s.find(f'.sort-button[data-sort-key="{key}"]'))

    def buttons(self):
        return self.js("""
          return Array.from(document.querySelectorAll('.sort-button')).map((b) =>
              [b.dataset.sortKey, b.classList.contains('active'), b.getAttribute('data-direction'),
               b.querySelector('.sort-arrow').textContent]);
        """)

    def apply_only(self, name, applied_toast):
        """Opens the review, keeps only the row of `name`, applies, waits for the rescan."""
        self.s.click(self.s.find("#downloadButton"))
        self.s.click(self.s.find("#selectAllChanges"))  # all ticked: clears them
        rows = self.js("""
          return Array.from(document.querySelectorAll('#previewList .preview-row .old-name'))
              .map((e) => e.textContent);
        """)
        self.s.click(self.s.find_all("#previewList .preview-row")[rows.index(name)])
        before = len(self.toasts())
        self.s.click(self.s.find("#confirmApplyButton"))
        toasts = self.wait_toasts(before + 1)
        self.assertEqual(toasts[before:], [applied_toast])


SORT_TREE = ["arbol.txt", "Árbol.txt", "clip 2.txt", "clip 10.txt", "nube.txt", "ñu.txt", "oso.txt",
             "Beta/", "pato/"]


class SortButtons(SortHelpers):
    def setUp(self):
        super().setUp()
        make_tree(self.root, SORT_TREE)

    def test_sort_before_a_scan_waits_for_the_table(self):
        self.click_sort("name")
        self.assertEqual(self.buttons(), [["type", False, None, "↕"], ["name", False, None, "↕"],
                                          ["state", False, None, "↕"]])
        self.scan_path(self.root)
        self.assertEqual(self.buttons(), [["type", False, "", "↕"], ["name", True, "asc", "↑"],
                                          ["state", False, "", "↕"]])
        self.assertEqual(self.shown()[-1], "pato")

    def test_sort_survives_rescans(self):
        self.scan_path(self.root)
        self.click_sort("type")
        self.click_sort("type")
        before = len(self.toasts())
        self.s.click(self.s.find("#hidePaths"))
        self.wait_toasts(before + 1)
        self.assertEqual(self.shown()[:2], sorted(["Beta", "pato"], key=self.ids().get))


class NameAndTypeSort(SortHelpers):
    def setUp(self):
        super().setUp()
        make_tree(self.root, SORT_TREE)

    def test_by_name_and_type(self):
        self.scan_path(self.root)
        ids = self.ids()
        by_id = sorted(ids, key=ids.get)
        self.assertEqual(self.shown(), by_id)  # no key yet: walk order
        pair = sorted(["arbol.txt", "Árbol.txt"], key=ids.get)  # equal at primary strength
        files = [n for n in by_id if "." in n]
        folders = [n for n in by_id if "." not in n]
        middle = ["Beta", "clip 2.txt", "clip 10.txt", "nube.txt", "ñu.txt", "oso.txt", "pato"]
        cases = [
            ("name", "asc", pair + middle),
            ("name", "desc", middle[::-1] + pair),
            ("type", "asc", files + folders),  # "archivo" before "carpeta"
            ("type", "desc", folders + files),
            ("name", "asc", pair + middle),  # another key starts ascending again
        ]
        for key, direction, expected in cases:
            with self.subTest(key=key, direction=direction):
                self.click_sort(key)
                self.assertEqual(self.shown(), expected)
                active = [b for b in self.buttons() if b[1]]
                self.assertEqual(active, [[key, True, direction, "↑" if direction == "asc" else "↓"]])
                self.assertEqual([b[2:] for b in self.buttons() if not b[1]], [["", "↕"], ["", "↕"]])

class StateSort(SortHelpers):
    applied_toast = "Cambios aplicados: 1. Registro guardado."
    # The current-name column of each state group, ascending.
    order = [["Mi Dir/x.txt"], ["Foto 1.jpg"], [LONG], "proposed", ["Otro_Nombre.txt"],
             ["Foto_1.jpg"], ["Thumbs .db"]]

    def setUp(self):
        super().setUp()
        make_tree(self.root, ["Mi Dir/x.txt", "Foto 1.jpg", "Foto_1.jpg", LONG, "Thumbs .db",
                              "Thumbs.db", "Informe Final.PDF", "Otro Nombre.txt"])

    def test_state_order_both_ways(self):
        self.scan_path(self.root)
        self.apply_only("Otro Nombre.txt", self.applied_toast)
        ids = self.ids()
        proposed = sorted(["Mi Dir", "Informe Final.PDF"], key=ids.get)
        groups = [proposed if g == "proposed" else g for g in self.order]
        self.click_sort("state")
        self.assertEqual(self.shown(), [n for g in groups for n in g])
        self.click_sort("state")
        self.assertEqual(self.shown(), [n for g in groups[::-1] for n in g])
        self.screenshot(f"sorted-by-state-{self.__class__.__name__}")


class StateSortEnglish(StateSort):
    page = ENGLISH
    applied_toast = "Changes applied: 1. Log saved."
    order = [["Foto 1.jpg"], [LONG], ["Foto_1.jpg"], ["Mi Dir/x.txt"], "proposed",
             ["Otro_Nombre.txt"], ["Thumbs .db"]]


class NameAndTypeSortEnglish(NameAndTypeSort):
    page = ENGLISH  # the English page sorts with the Spanish collation too


if __name__ == "__main__":
    page_support.main()
