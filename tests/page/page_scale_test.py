"""The results table and the review at 10,000 rows, where only the rows in
and near the view are drawn: the rows in view after a sort by each column and
after scrolling (to the middle, to the end, and in a narrow window), every
drawn row as the table would show it; select-all and unticking across the
whole review list with its counter; and an apply of such a selection, checked
on disk. A list of a few hundred rows still holds every row."""

import math
import os

import page_support
from page_support import DEFAULT_OPTIONS, PageTest, listing, make_tree, set_window_size

ENTRIES = 10_000
FOLDERS = 10
EXISTS = "Ya existe un elemento con ese nombre"


def build_tree(root, entries=ENTRIES):
    """`entries` entries in FOLDERS renamed folders: changed names with accents
    and numbers, unchanged names (their path changes), names trimmed for
    length, names numbered against an unchanged twin, and names whose target
    exists as an ignored ".tmp" file (warned). Returns the ignored files."""
    names = {f: [] for f in range(FOLDERS)}
    ignored = []
    made = FOLDERS
    k = 0
    while made < entries:
        folder = k % FOLDERS
        kind = k % 10
        if kind in (0, 1, 2):
            batch = [f"Toma {k} final.MOV"]
        elif kind in (3, 4):
            batch = [f"clip_{k}.mov"]
        elif kind == 5:
            batch = [f"Árbol {k}.txt" if k % 20 == 5 else f"arbol {k}.txt"]
        elif kind == 6:
            batch = ["x" * 125 + f"{k}.txt"]
        elif kind == 7:
            batch = [f"Resto {k}.Tmp"]
            ignored.append(f"Lote {folder}/Resto_{k}.tmp")
        else:
            batch = [f"Par {k}.txt", f"Par_{k}.txt"] if made + 2 <= entries else [f"ñu {k}.txt"]
        names[folder].extend(batch)
        made += len(batch)
        k += 1
    paths = [f"Lote {f}/" for f in range(FOLDERS)]
    paths += [f"Lote {f}/{name}" for f, batch in names.items() for name in batch]
    make_tree(root, paths + ignored)
    return ignored


def length_action(item):
    if item["dedupeNumbered"]:
        return "Numerar"
    if item["lengthTrimmed"]:
        return "Recortar"
    return ""


def state(item):
    """The state cell's class and text of an item (nothing renamed yet)."""
    if item["warnings"]:
        return "warn", ", ".join(item["warnings"])
    if item["changed"]:
        return "ok", "Propuesto cambio"
    if item["pathChanged"]:
        return "ok", "Cambia ruta"
    return "same", "Sin cambios"


def sort_text(item, key):
    if key == "type":
        return "carpeta" if item["type"] == "folder" else "archivo"
    if key == "name":
        return item["relativePath"]
    action = length_action(item)
    return f"Nombre largo {action}" if action else state(item)[1]


def expected_row(item):
    shows = item["changed"] or item["pathChanged"]
    classes = "result-row" + (" changed" if shows else "") + (" blocked" if item["warnings"] else "")
    action = length_action(item)
    if action and not item["warnings"]:
        badges = ["state-badge notice|Nombre largo", f"state-badge ok|{action}"]
    else:
        kind, text = state(item)
        badges = [f"state-badge {kind}|{text}"]
    return {
        "classes": classes,
        "type": "type-badge " + ("folder" if item["type"] == "folder" else "file"),
        "old": item["relativePath"],
        "new": item["suggestedRelativePath"] if shows else item["relativePath"],
        "badges": badges,
    }


def expected_preview_row(item, ticked):
    warned = bool(item["warnings"])
    return {
        "classes": "preview-row blocked" if warned else "preview-row",
        "old": item["relativePath"],
        "new": item["suggestedRelativePath"],
        "checked": ticked and not warned,
        "disabled": warned,
        "badge": "state-badge warn|" + ", ".join(item["warnings"]) if warned else "state-badge ok|Procesar",
    }


# The rows of a list, drawn and in view, with the list's scroll geometry.
_LIST_STATE = """
  const [listId, rowSelector] = arguments;
  const list = document.getElementById(listId);
  const box = list.getBoundingClientRect();
  const all = Array.from(list.querySelectorAll(rowSelector));
  const read = (r) => {
    const check = r.querySelector('.preview-check');
    const badge = r.querySelector(':scope > .state-badge');
    return {
      classes: r.className,
      type: (r.querySelector('.type-badge') || {}).className,
      old: r.querySelector('.old-name').textContent,
      new: r.querySelector('.new-name').textContent,
      badges: Array.from(r.querySelectorAll('.state-cell .state-badge')).map((b) => b.className + '|' + b.textContent),
      checked: check ? check.checked : null,
      disabled: check ? check.disabled : null,
      badge: badge ? badge.className + '|' + badge.textContent : null,
    };
  };
  const inView = all.filter((r) => {
    const b = r.getBoundingClientRect();
    return b.bottom > box.top + 0.5 && b.top < box.bottom - 0.5;
  });
  return {
    scrollTop: list.scrollTop, clientHeight: list.clientHeight, scrollHeight: list.scrollHeight,
    rowHeight: all.length ? all[0].offsetHeight : 0,
    drawn: all.map(read), inView: inView.map(read),
  };
"""

# Moves a list's scroll position and waits for the frame that follows it.
_SCROLL = """
  const [listId, top, done] = arguments;
  const list = document.getElementById(listId);
  list.scrollTop = top === 'end' ? list.scrollHeight : top;
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(list.scrollTop), 0)));
"""

# The order of the texts by the page's collation, equal texts by ascending id.
_ORDER = """
  const [pairs, direction] = arguments;
  const collator = new Intl.Collator('es', {sensitivity: 'base', numeric: true});
  const flip = direction === 'desc' ? -1 : 1;
  return pairs.slice().sort((a, b) => collator.compare(a[1], b[1]) * flip || a[0] - b[0]).map((p) => p[0]);
"""


class ScaleTest(PageTest):
    def setUp(self):
        super().setUp()
        self.ignored = build_tree(self.root)
        reply = self.s.invoke("scan_folder", {"root": self.root, "options": DEFAULT_OPTIONS})
        self.assertTrue(reply["ok"], reply)
        self.items = reply["value"]["items"]
        self.assertEqual(len(self.items), ENTRIES)
        self.by_id = {item["id"]: item for item in self.items}
        self.scan_path(self.root)

    def list_state(self, list_id="resultsList", rows=".result-row"):
        return self.js(_LIST_STATE, list_id, rows)

    def scroll(self, top, list_id="resultsList"):
        return self.s.execute_async(_SCROLL, list_id, top)

    def order(self, key, direction):
        if key is None:
            return [item["id"] for item in self.items]
        pairs = [[item["id"], sort_text(item, key)] for item in self.items]
        return self.js(_ORDER, pairs, direction)

    def assert_rows(self, view, items, expected, what):
        """The drawn rows are consecutive items in `items` order, each drawn
        as `expected` says, and the rows in view are those the scroll
        position puts there."""
        olds = [item["relativePath"] for item in items]
        with self.subTest(what=what):
            self.assertGreater(view["rowHeight"], 0)
            self.assertEqual(view["scrollHeight"], len(items) * view["rowHeight"])
            first = olds.index(view["drawn"][0]["old"])
            wanted = [expected(item) for item in items[first:first + len(view["drawn"])]]
            self.assertEqual([{key: row[key] for key in want} for row, want in zip(view["drawn"], wanted)], wanted)
            self.assertEqual(len(view["drawn"]), len(wanted))
            top = math.floor(view["scrollTop"] / view["rowHeight"])
            bottom = min(len(items), math.ceil((view["scrollTop"] + view["clientHeight"]) / view["rowHeight"]))
            self.assertEqual([r["old"] for r in view["inView"]], olds[top:bottom])
            # Only the rows near the view are drawn.
            self.assertLess(len(view["drawn"]), 100)


class Table(ScaleTest):
    def test_rows_in_view_after_each_sort_and_scroll(self):
        for key, direction in [(None, "asc"), ("type", "asc"), ("type", "desc"), ("name", "asc"),
                               ("name", "desc"), ("state", "asc"), ("state", "desc")]:
            if key is not None:
                self.s.click(self.s.find(f'.sort-button[data-sort-key="{key}"]'))
            items = [self.by_id[i] for i in self.order(key, direction)]
            self.scroll(0)
            self.assert_rows(self.list_state(), items, expected_row, f"{key} {direction} top")
            self.scroll(123_457)
            self.assert_rows(self.list_state(), items, expected_row, f"{key} {direction} middle")
            self.scroll("end")
            view = self.list_state()
            self.assert_rows(view, items, expected_row, f"{key} {direction} end")
            self.assertEqual(view["inView"][-1]["old"], items[-1]["relativePath"])
        self.assertEqual(self.counters(), [str(ENTRIES), str(sum(i["changed"] for i in self.items)),
                                           str(sum(bool(i["warnings"]) + (i["lengthTrimmed"] or i["dedupeNumbered"])
                                                   for i in self.items))])
        self.screenshot("table-10000")

    def test_rows_in_view_when_the_window_narrows(self):
        self.scroll(200_000)
        before = self.list_state()["inView"][0]["old"]
        try:
            set_window_size(self.s, 1000, 900)  # the one-column rows, of another height
            self.s.execute_async("requestAnimationFrame(() => setTimeout(arguments[0], 0));")
            view = self.list_state()
            self.assertGreater(view["rowHeight"], 44)
            self.assertEqual(view["inView"][0]["old"], before)
            self.assert_rows(view, self.items, expected_row, "narrow")
            self.scroll("end")
            self.assert_rows(self.list_state(), self.items, expected_row, "narrow end")
            self.screenshot("table-10000-narrow")
        finally:
            set_window_size(self.s, 1600, 1200)

    def test_a_few_hundred_rows_are_all_drawn(self):
        small = os.path.join(self.tmp, "pocos")
        make_tree(small, [f"Toma {k} final.MOV" for k in range(300)])
        self.scan_path(small)
        rows = self.rows()
        self.assertEqual(len(rows), 300)
        self.assertEqual(self.js("return document.getElementById('resultsList').children.length;"), 300)


class ReviewAndApply(ScaleTest):
    def preview(self):
        return self.list_state("previewList", ".preview-row")

    def changed(self):
        return [item for item in self.items if item["changed"]]

    def click_row_in_view(self, position):
        """Clicks the row at `position` among the review rows in view; returns its old name."""
        view = self.preview()
        row = view["inView"][position]
        olds = [r["old"] for r in view["drawn"]]
        self.s.click(self.s.find_all("#previewList .preview-row")[olds.index(row["old"])])
        return row["old"]

    def review_counter(self):
        return self.js("""
          const $ = (id) => document.getElementById(id);
          return [$('selectedCount').textContent, $('selectAllChanges').checked,
                  $('selectAllChanges').indeterminate, $('confirmApplyButton').disabled];
        """)

    def assert_preview(self, unticked, what):
        self.assert_rows(self.preview(), self.changed(),
                         lambda item: expected_preview_row(item, item["relativePath"] not in unticked), what)

    def open_review(self):
        self.s.click(self.s.find("#downloadButton"))
        self.assertTrue(self.js("return document.getElementById('previewDialog').open;"))

    def test_select_all_and_unticking_across_the_list(self):
        selectable = sum(1 for i in self.changed() if not i["warnings"])
        self.open_review()
        self.assertEqual(self.review_counter(), [f"{selectable} de {selectable} seleccionados", True, False, False])
        self.assert_preview(set(), "opened")
        self.screenshot("review-10000")

        self.s.click(self.s.find("#selectAllChanges"))  # none
        self.assertEqual(self.review_counter(), [f"0 de {selectable} seleccionados", False, False, True])
        every = {i["relativePath"] for i in self.changed()}
        self.scroll(150_000, "previewList")
        self.assert_preview(every, "none, middle")
        ticked = {self.click_row_in_view(1)}
        self.scroll("end", "previewList")
        ticked.add(self.click_row_in_view(-2))
        self.assertEqual(self.review_counter(), [f"2 de {selectable} seleccionados", False, True, False])
        self.scroll(150_000, "previewList")  # drawn again: the tick stays
        self.assert_preview(every - ticked, "two ticked, middle again")

        self.s.click(self.s.find("#selectAllChanges"))  # from the mixed state: all
        self.assertEqual(self.review_counter(), [f"{selectable} de {selectable} seleccionados", True, False, False])
        self.scroll(0, "previewList")
        self.assert_preview(set(), "all again, top")
        self.scroll("end", "previewList")
        self.assert_preview(set(), "all again, end")

    def test_apply_of_a_selection_across_the_list(self):
        before = listing(self.root)
        self.open_review()
        unticked = set()
        for top in (0, 90_000, "end"):
            self.scroll(top, "previewList")
            unticked.add(self.click_row_in_view(1))
        chosen = {i["relativePath"]: i["suggestedName"] for i in self.changed()
                  if not i["warnings"] and i["relativePath"] not in unticked}
        self.assertEqual(self.review_counter()[0], f"{len(chosen)} de {len(chosen) + 3} seleccionados")
        toasts = len(self.toasts())
        self.s.click(self.s.find("#confirmApplyButton"))
        self.assertEqual(self.wait_toasts(toasts + 1, timeout=120)[toasts:],
                         [f"Cambios aplicados: {len(chosen)}. Registro guardado."])

        def renamed(path):
            parts = path.rstrip("/").split("/")
            new = [chosen.get("/".join(parts[:n + 1]), part) for n, part in enumerate(parts)]
            return "/".join(new) + ("/" if path.endswith("/") else "")

        self.assertEqual(listing(self.root), sorted(renamed(path) for path in before))


if __name__ == "__main__":
    page_support.main()
