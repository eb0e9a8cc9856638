"""The scan view: counters, status pill, toasts, result rows with their
classes, badges and name columns, scan errors, and names with markup."""

import os

import page_support
from page_support import PageTest, make_tree

BLOCKED = "Hay avisos que deben resolverse antes de aplicar cambios."
CHANGES = "Vista previa lista. Revisa la tabla antes de aplicar."
CLEAN = "Todo está limpio según estas reglas."
EXISTS = "Ya existe un elemento con ese nombre"
LONG = "x" * 130 + ".txt"


class ScanView(PageTest):
    def test_mixed_folder(self):
        make_tree(self.root, [
            "Mis Fotos/Viaje 1.jpg",
            "Mis Fotos/foto.jpg",
            "Informe Final.PDF",
            "clean.txt",
            "Foto 1.jpg",
            "Foto_1.jpg",
            "Thumbs .db",
            "Thumbs.db",  # left out by the hidden/system rule, yet holds the target
            ".oculto",
            LONG,
        ])
        self.assertEqual(self.scan_path(self.root), BLOCKED)
        # 9 items; 6 changed; 1 blocked + 2 notices (numbered, shortened)
        self.assertEqual(self.counters(), ["9", "6", "3"])
        self.assertEqual(self.text_of("statusPill"), "Analizado / Vista previa")
        self.assertTrue(self.js("return document.getElementById('statusPill').classList.contains('is-analyzed');"))
        self.assertEqual(self.js("return document.getElementById('scanButton').textContent;"), "⌕Analizar")

        expected = {
            # current column: (classes, type, proposed column, badges)
            "Mis Fotos": ("result-row changed", "folder", "Mis_Fotos", ["ok|Propuesto cambio"]),
            "Mis Fotos/Viaje 1.jpg": ("result-row changed", "file", "Mis_Fotos/Viaje_1.jpg", ["ok|Propuesto cambio"]),
            "Mis Fotos/foto.jpg": ("result-row changed", "file", "Mis_Fotos/foto.jpg", ["ok|Cambia ruta"]),
            "Informe Final.PDF": ("result-row changed", "file", "Informe_Final.pdf", ["ok|Propuesto cambio"]),
            "clean.txt": ("result-row", "file", "clean.txt", ["same|Sin cambios"]),
            "Foto 1.jpg": ("result-row changed", "file", "Foto_1_01.jpg", ["notice|Nombre largo", "ok|Numerar"]),
            "Foto_1.jpg": ("result-row", "file", "Foto_1.jpg", ["same|Sin cambios"]),
            "Thumbs .db": ("result-row changed blocked", "file", "Thumbs.db", ["warn|" + EXISTS]),
            LONG: ("result-row changed", "file", "x" * 116 + ".txt", ["notice|Nombre largo", "ok|Recortar"]),
        }
        rows = self.rows()
        self.assertEqual(sorted(r["old"] for r in rows), sorted(expected))
        for row in rows:
            classes, kind, proposed, badges = expected[row["old"]]
            with self.subTest(row=row["old"]):
                self.assertEqual(row["classes"], classes)
                self.assertEqual(row["type"], "type-badge " + kind)
                self.assertEqual(row["typeLabel"], "Carpeta" if kind == "folder" else "Archivo")
                self.assertEqual(row["new"], proposed)
                self.assertEqual([b.replace("state-badge ", "") for b in row["badges"]], badges)
        # Paths split at their last "/": the folder part dimmed, the name plain.
        self.assertEqual(self.row("Mis Fotos/foto.jpg")["oldDir"], "Mis Fotos/")
        self.assertEqual(self.row("clean.txt")["oldDir"], "")
        modes = self.js("""
          return Array.from(document.querySelectorAll('.result-row')[0].querySelectorAll('.path-text'))
              .map((e) => e.getAttribute('data-path-mode'));
        """)
        self.assertEqual(modes, ["old", "new"])
        # The blocked fill wins over the changed one.
        fills = self.js("""
          const rows = Array.from(document.querySelectorAll('.result-row'));
          const fill = (cls) => getComputedStyle(rows.find((r) => r.className === cls)).backgroundColor;
          return [fill('result-row changed blocked'), fill('result-row changed'), fill('result-row')];
        """)
        self.assertEqual(fills, ["rgba(167, 93, 18, 0.12)", "rgba(116, 199, 211, 0.055)", "rgba(0, 0, 0, 0)"])
        self.screenshot("scan")

        # Hiding paths rescans and shows bare names in both columns.
        before = len(self.toasts())
        self.s.click(self.s.find("#hidePaths"))
        self.wait_toasts(before + 1)
        self.assertEqual(self.row("foto.jpg")["new"], "foto.jpg")
        self.assertEqual(self.row("Viaje 1.jpg")["new"], "Viaje_1.jpg")
        self.assertEqual(self.row("Viaje 1.jpg")["oldDir"], "")

    def test_files_only_shows_bare_names(self):
        make_tree(self.root, ["Mis Fotos/Viaje 1.jpg"])
        self.js("document.getElementById('filesOnly').checked = true;")
        self.assertEqual(self.scan_path(self.root), CHANGES)
        self.assertEqual([(r["old"], r["new"]) for r in self.rows()], [("Viaje 1.jpg", "Viaje_1.jpg")])

    def test_clean_and_empty_folders(self):
        make_tree(self.root, ["ok.txt", "otro_ok.txt"])
        self.assertEqual(self.scan_path(self.root), CLEAN)
        self.assertEqual(self.counters(), ["2", "0", "0"])
        empty = os.path.join(self.tmp, "vacia")
        os.makedirs(empty)
        self.assertEqual(self.scan_path(empty), CLEAN)
        self.assertEqual(self.list_message(), [1, "No se encontraron elementos en la carpeta."])
        self.assertEqual(self.counters(), ["0", "0", "0"])
        self.assertEqual(self.text_of("statusPill"), "Analizado / Vista previa")

    def test_scan_error_empties_the_view(self):
        make_tree(self.root, ["a b.txt"])
        self.scan_path(self.root)
        self.assertEqual(self.counters(), ["1", "1", "0"])
        cases = [
            (os.path.join(self.root, "a b.txt"), "La ruta indicada no es una carpeta."),
            ("carpeta/relativa", "Indica una ruta absoluta local."),
            ("https://example.com/<b>x</b>", "Clarimo solo trabaja con rutas locales del equipo, no con URLs."),
        ]
        for root, message in cases:
            with self.subTest(root=root):
                self.assertEqual(self.scan_path(root), message)
                self.assertEqual(self.list_message(), [1, message])
                self.assertEqual(self.js("return document.querySelector('#resultsList .empty-state').children.length;"), 0)
                self.assertEqual(self.counters(), ["0", "0", "0"])
                self.assertEqual(self.text_of("statusPill"), "Sin analizar")
                self.assertFalse(self.js("return document.getElementById('statusPill').classList.contains('is-analyzed');"))
        self.screenshot("scan-error")

    def test_markup_in_names_is_shown_literally(self):
        names = ["<img src=x onerror=window.__injected=1>.txt", "<b>negrita<\\b>", "a &amp; b.txt"]
        make_tree(self.root, names)
        self.scan_path(self.root)
        self.assertEqual(sorted(r["old"] for r in self.rows()), sorted(names))
        injected = self.js("""
          return [typeof window.__injected,
                  document.querySelectorAll('#resultsList img, #resultsList b').length];
        """)
        self.assertEqual(injected, ["undefined", 0])

    def test_scan_button_is_busy_while_its_scan_runs(self):
        make_tree(self.root, ["a b.txt"])
        state = self.js("""
          const b = document.getElementById('scanButton');
          document.getElementById('rootPath').value = arguments[0];
          b.click();
          return [b.disabled, b.textContent, b.firstElementChild.className];
        """, self.root)
        self.assertEqual(state, [True, "⌕Analizando", "icon"])
        self.wait_toasts(1)
        self.assertEqual(self.js("const b = document.getElementById('scanButton'); return [b.disabled, b.textContent];"),
                         [False, "⌕Analizar"])


if __name__ == "__main__":
    page_support.main()
