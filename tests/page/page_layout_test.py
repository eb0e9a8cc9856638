"""The one breakpoint of the style: the narrow layout at a viewport 1100 px
wide, the wide one at 1101 px."""

import page_support
from page_support import PageTest, make_tree, set_window_size

LAYOUT = """
  const css = (sel) => getComputedStyle(document.querySelector(sel));
  const tracks = (sel) => css(sel).gridTemplateColumns.replace(/minmax\([^)]*\)/g, 'm').split(' ').length;
  return {
    viewport: innerWidth,
    hero: tracks('.tool-page-hero'),
    topbar: css('.topbar').flexDirection,
    pathRow: tracks('.path-input-row'),
    ruleGrid: tracks('.rule-grid'),
    toggles: css('.option-toggles').flexDirection,
    actions: css('.actions').flexDirection,
    summary: tracks('.summary'),
    tableHead: css('.table-head').display,
    resultRow: tracks('.result-row'),
    previewRow: tracks('.preview-row'),
    previewHeader: css('.preview-header').flexDirection,
    hideToggleMargin: css('.hide-routes-toggle').marginLeft,
    folderButtonWidth: document.getElementById('selectFolderButton').getBoundingClientRect().width,
    pathRowWidth: document.querySelector('.path-input-row').getBoundingClientRect().width,
  };
"""

WIDE = {"viewport": 1101, "hero": 2, "topbar": "row", "pathRow": 2, "ruleGrid": 4, "toggles": "row",
        "actions": "row", "summary": 3, "tableHead": "grid", "resultRow": 4, "previewRow": 3,
        "previewHeader": "row", "hideToggleMargin": "24px"}
NARROW = {"viewport": 1100, "hero": 1, "topbar": "column", "pathRow": 1, "ruleGrid": 1, "toggles": "column",
          "actions": "column", "summary": 1, "tableHead": "none", "resultRow": 1, "previewRow": 2,
          "previewHeader": "column", "hideToggleMargin": "0px"}


class Layout(PageTest):
    def setUp(self):
        super().setUp()
        make_tree(self.root, ["Mis Fotos/Viaje 1.jpg", "Informe Final.PDF", "Thumbs .db", "Thumbs.db"])
        self.scan_path(self.root)

    def check(self, width, expected, name):
        set_window_size(self.s, width, 900)
        self.screenshot(name)
        self.s.click(self.s.find("#downloadButton"))
        layout = self.js(LAYOUT)
        folder_button = layout.pop("folderButtonWidth")
        path_row = layout.pop("pathRowWidth")
        self.assertEqual(layout, expected)
        if expected is NARROW:
            self.assertEqual(folder_button, path_row)  # full width
        else:
            self.assertGreaterEqual(folder_button, 174)
            self.assertLess(folder_button, path_row / 2)
        self.screenshot(name + "-review")
        self.js("document.getElementById('previewDialog').close();")

    def test_narrow_at_1100(self):
        self.check(1100, NARROW, "narrow-1100")

    def test_wide_at_1101(self):
        self.check(1101, WIDE, "wide-1101")

    def test_fixed_parts_of_the_look(self):
        set_window_size(self.s, 1101, 900)
        look = self.js("""
          const css = (sel) => getComputedStyle(document.querySelector(sel));
          window.scrollTo(500, 0);
          return {
            scrolledSideways: window.scrollX,
            listMax: css('.results-list').maxHeight,
            tagline: css('.tool-hero-copy > p:not(.kicker)').whiteSpace,
            title: css('.joined-title').whiteSpace,
            captionCase: css('.field').textTransform,
            toggleCase: css('.option-toggles .toggle').textTransform,
            fieldDisabled: css('#numberPaddingField').opacity,
            pillAnalyzed: css('#statusPill').color,
            fonts: css('body').fontFamily,
            mono: css('.path-text').fontFamily,
            manualTitle: css('.manual-title').fontSize,
            reviewTitle: css('#previewDialog h2').fontSize,
          };
        """)
        self.assertEqual(look, {
            "scrolledSideways": 0,
            "listMax": f"{900 * 0.54:g}px",
            "tagline": "nowrap",
            "title": "nowrap",
            "captionCase": "uppercase",
            "toggleCase": "none",
            "fieldDisabled": "0.58",
            "pillAnalyzed": "rgb(191, 232, 202)",
            "fonts": 'Inter, Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
            "mono": "ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace",
            "manualTitle": "24px",
            "reviewTitle": "22px",
        })


if __name__ == "__main__":
    page_support.main()
