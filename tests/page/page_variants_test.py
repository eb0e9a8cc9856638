"""The English page (its texts, the files it refers to, its script's texts)
and the desktop preview page."""

import os
import time

import page_support
from page_support import ENGLISH, INDEX, PREVIEW, PageTest, make_tree

STATIC_TEXTS = """
  const q = (css) => document.querySelector(css);
  const all = (css) => Array.from(document.querySelectorAll(css));
  const text = (css) => q(css).textContent.trim();
  return {
    lang: document.documentElement.lang,
    description: q('meta[name="description"]').content,
    tagline: q('.tool-hero-copy > p:not(.kicker)').innerText,
    kicker: text('.kicker'),
    h2: text('.topbar h2'),
    pill: text('#statusPill'),
    version: text('.version-note'),
    settings: q('.controls').getAttribute('aria-label'),
    pathCaption: text('label[for="rootPath"]'),
    placeholder: q('#rootPath').placeholder,
    folderButton: text('#selectFolderButton'),
    hint: text('.field-hint'),
    captions: all('.rule-grid .field > span').map((e) => e.textContent),
    caseChoices: all('#caseMode option').map((e) => e.value + ':' + e.textContent),
    spaceChoices: all('#spaceMode option').map((e) => e.value + ':' + e.textContent),
    paddingChoices: all('#numberPaddingMode option').map((e) => e.value + ':' + e.textContent),
    toggles: all('.option-toggles .toggle span').map((e) => e.textContent),
    scan: text('#scanButton'),
    review: text('#downloadButton'),
    summary: q('.summary').getAttribute('aria-label'),
    counters: all('.summary span').map((e) => e.textContent),
    results: q('.results').getAttribute('aria-label'),
    sortLabels: all('.sort-button').map((e) => e.dataset.sortKey + ':' + e.getAttribute('aria-label')),
    heads: all('.table-head > *').map((e) => e.textContent.replace('↕', '')),
    empty: text('#resultsList'),
    legal: text('.plain-legal a'),
    previewHead: [text('#previewDialog .eyebrow'), text('#previewDialog h2')],
    closes: all('.icon-button').map((e) => e.getAttribute('aria-label') + ':' + e.textContent),
    selectAll: text('.preview-toolbar .toggle span'),
    selected: text('#selectedCount'),
    dialogButtons: [text('#cancelPreviewButton'), text('#confirmApplyButton')],
    manualEyebrow: text('#manualDialog .eyebrow'),
    manualTitle: text('.manual-title'),
    manual: all('.manual-content section').map((s) => [s.querySelector('h3').textContent,
        ...Array.from(s.querySelectorAll('li, p')).map((e) => e.textContent)]),
  };
"""

ENGLISH_TEXTS = {
    "lang": "en",
    "description": "Normalize file and folder names to follow a universal character map for post-production environments.",
    "tagline": "Normalize file and folder names to a basic character map.\nThis tool optimizes your materials for any post-production environment and helps prevent errors across systems and applications.",
    "kicker": "Tools by Velmora Studio",
    "h2": "Normalization Rules",
    "pill": "Not analyzed",
    "version": "Clarimo Version 1.6",
    "settings": "Settings",
    "pathCaption": "Local path",
    "placeholder": "/Volumes/Drive/Folder",
    "folderButton": "select folder",
    "hint": "Select a folder to analyze its contents, including file and folder names across all paths.",
    "captions": ["CASE", "Spaces", "Number padding", "Digits", "Max length"],
    "caseChoices": ["preserve:Keep original", "lower:Lowercase only", "upper:Uppercase only"],
    "spaceChoices": ["underscore:_ separator", "dash:- separator", "titleCompact:No spaces, TitleCase"],
    "paddingChoices": ["auto:Auto", "manual:Manual"],
    "toggles": ["Files only / do not rename folders", "Ignore subfolders", "Hide paths", "ignore hidden/system files"],
    "scan": "⌕Analyze",
    "review": "✓Review and apply",
    "summary": "Summary",
    "counters": ["items", "changes", "warnings"],
    "results": "Results",
    "sortLabels": ["type:Sort by type", "name:Sort by current name", "state:Sort by status"],
    "heads": ["Type", "Current name", "Proposed name", "Status"],
    "empty": "Choose a folder and click Analyze.",
    "legal": "Legal notes",
    "previewHead": ["Preview", "Items to process"],
    "closes": ["Close:×", "Close:×"],
    "selectAll": "Select all",
    "selected": "0 selected",
    "dialogButtons": ["Cancel", "✓Apply selected"],
    "manualEyebrow": "Basic manual",
    "manualTitle": "Clarimo",
    "manual": [
        ["Workflow",
         "On the website, select a folder to generate a preview. In the desktop app, you can also drag or paste a local path.",
         "Clarimo analyzes the folder and shows a preview.",
         "Review the proposed names and uncheck anything you do not want to process.",
         "Download the desktop application to apply changes to your local files."],
        ["Main rules",
         "The extension is not modified by the rules and is always kept lowercase.",
         "Internal dots in the name are converted to hyphens.",
         "Spaces can be converted to underscores, hyphens, or TitleCase format.",
         "Number padding can be automatic or manual.",
         "8-digit dates are preserved to avoid changing date patterns.",
         "Versions such as v1 or V1 keep the original v/V when attached to a number."],
        ["Security",
         "The public website only analyzes and shows a preview. The desktop application renames files locally without uploading materials."],
    ],
}

SPANISH_TEXTS = dict(ENGLISH_TEXTS, **{
    "lang": "es",
    "description": "Normaliza nombres de archivos y carpetas para respetar el mapa universal de caracteres en entornos de postproducción.",
    "tagline": "Normaliza nombres de archivos y carpetas al mapa básico de caracteres.\nEsta herramienta optimiza tus materiales para cualquier entorno de postproducción y evitará errores entre sistemas y aplicaciones.",
    "h2": "Reglas de normalización",
    "pill": "Sin analizar",
    "version": "Clarimo Versión 1.6",
    "settings": "Configuración",
    "pathCaption": "Ruta local",
    "placeholder": "/Volumes/Disco/Carpeta",
    "folderButton": "seleccionar carpeta",
    "hint": "Selecciona una carpeta para analizar su contenido incluyendo los nombres de los archivos y carpetas de todas sus rutas.",
    "captions": ["MAYUS / minus", "Espacios", "Padding números", "Cifras", "Longitud máx."],
    "caseChoices": ["preserve:Respetar original", "lower:Solo minúsculas", "upper:Solo mayúsculas"],
    "spaceChoices": ["underscore:Separador _", "dash:Separador -", "titleCompact:Sin espacio, TipoTitulo"],
    "toggles": ["Solo archivos / no renombrar carpetas", "Ignorar subcarpetas", "Ocultar rutas", "ignorar archivos ocultos/sistema"],
    "scan": "⌕Analizar",
    "review": "✓Revisar y aplicar",
    "summary": "Resumen",
    "counters": ["elementos", "cambios", "avisos"],
    "results": "Resultados",
    "sortLabels": ["type:Ordenar por tipo", "name:Ordenar por nombre actual", "state:Ordenar por estado"],
    "heads": ["Tipo", "Nombre actual", "Nombre propuesto", "Estado"],
    "empty": "Indica una carpeta y pulsa Analizar.",
    "legal": "Notas legales",
    "previewHead": ["Vista previa", "Elementos a procesar"],
    "closes": ["Cerrar:×", "Cerrar:×"],
    "selectAll": "Seleccionar todos",
    "selected": "0 seleccionados",
    "dialogButtons": ["Cancelar", "✓Aplicar seleccionados"],
    "manualEyebrow": "Manual básico",
    "manual": [
        ["Flujo de trabajo",
         "En la web selecciona una carpeta para generar la vista previa. En la app de escritorio también puedes arrastrar o pegar una ruta local.",
         "Clarimo analiza la carpeta y muestra una vista previa.",
         "Revisa los nombres propuestos y desmarca lo que no quieras procesar.",
         "Descarga la aplicación de escritorio para aplicar los cambios sobre tus archivos locales."],
        ["Reglas principales",
         "La extensión no se modifica por las reglas y queda siempre en minúsculas.",
         "Los puntos internos del nombre se convierten en guion.",
         "Los espacios pueden pasar a guion bajo, guion o formato TipoTitulo.",
         "El padding de números puede ser automático o manual.",
         "Las fechas de 8 cifras se respetan para evitar alterar patrones de fecha.",
         "Las versiones tipo v1 o V1 conservan la v/V original cuando va pegada a un número."],
        ["Seguridad",
         "La web pública solo analiza y muestra un previo. La aplicación de escritorio es la que renombra archivos de forma local, sin subir materiales."],
    ],
})

REFERENCES = """
  const done = arguments[0];
  const logo = document.querySelector('.tool-hero-logo');
  const refs = {
    styles: Array.from(document.querySelectorAll('link[rel="stylesheet"]')).map((l) => l.href)
        .filter((h) => h.startsWith('app:')),
    icons: Array.from(document.querySelectorAll('link[rel*="icon"]')).map((l) => l.href),
    script: Array.from(document.scripts).map((s) => s.src).filter((s) => s),
    logo: logo.src,
    logoSize: [logo.naturalWidth, logo.naturalHeight],
    styled: getComputedStyle(document.body).backgroundColor,
  };
  Promise.all(refs.icons.concat(refs.styles, refs.script).map((u) => fetch(u).then(
      (r) => [u.replace(/\\?.*$/, ''), r.status, (r.headers.get('Content-Type') || '').split(';')[0]])))
    .then((fetched) => done(Object.assign(refs, {fetched})), (e) => done('fetch failed: ' + e));
"""


class EnglishPage(PageTest):
    page = ENGLISH

    def test_static_texts(self):
        self.assertEqual(self.s.title(), "Clarimo · Local filename normalizer · Velmora Studio")
        self.assertEqual(self.js(STATIC_TEXTS), ENGLISH_TEXTS)
        self.screenshot("english")

    def test_references_resolve(self):
        refs = self.s.execute_async(REFERENCES)
        self.assertEqual([s.split("?")[0] for s in refs["styles"]], ["app://main/styles.css"])
        self.assertEqual([s.split("?")[0] for s in refs["script"]], ["app://main/en/app.js"])
        self.assertEqual(refs["logo"], "app://main/assets/logos/logoC.png")
        self.assertGreater(refs["logoSize"][0], 0)
        self.assertEqual(refs["styled"], "rgb(8, 8, 8)")
        self.assertEqual(sorted(refs["icons"]), sorted([
            "app://main/images/favicon.ico", "app://main/images/apple-touch-icon.png",
            "app://main/images/apple-touch-icon-72x72.png", "app://main/images/apple-touch-icon-114x114.png"]))
        kinds = {"ico": "image/vnd.microsoft.icon", "png": "image/png", "css": "text/css", "js": "text/javascript"}
        for url, status, kind in refs["fetched"]:
            with self.subTest(url=url):
                self.assertEqual(status, 200)
                self.assertEqual(kind, kinds[url.rsplit(".", 1)[1]])

    def test_script_texts(self):
        make_tree(self.root, ["Mis Fotos/foto.jpg", "Informe Final.PDF", "ok.txt", "Foto 1.jpg", "Foto_1.jpg",
                              "Thumbs .db", "Thumbs.db"])
        self.assertEqual(self.scan_path(self.root),
                         "There are warnings that must be resolved before applying changes.")
        self.assertEqual(self.text_of("statusPill"), "Analyzed / Preview")
        states = {r["old"]: r["badges"] for r in self.rows()}
        self.assertEqual(states["Mis Fotos"], ["state-badge ok|Proposed change"])
        self.assertEqual(states["Mis Fotos/foto.jpg"], ["state-badge ok|Path changed"])
        self.assertEqual(states["ok.txt"], ["state-badge same|No changes"])
        self.assertEqual(states["Foto 1.jpg"], ["state-badge notice|Long name", "state-badge ok|Number"])
        # Texts from the back end arrive unchanged, in Spanish.
        self.assertEqual(states["Thumbs .db"], ["state-badge warn|Ya existe un elemento con ese nombre"])
        self.assertEqual(self.row("Mis Fotos")["typeLabel"], "Folder")
        self.assertEqual(self.row("ok.txt")["typeLabel"], "File")

        self.s.click(self.s.find("#downloadButton"))
        self.assertEqual(self.text_of("selectedCount"), "3 of 3 selected")
        badges = self.js("return Array.from(document.querySelectorAll('#previewList .preview-row > .state-badge')).map((b) => b.textContent);")
        self.assertIn("Process", badges)
        self.s.click(self.s.find("#cancelPreviewButton"))

        self.js("document.getElementById('rootPath').value = '';")
        self.assertEqual(self.scan_path(os.path.join(self.tmp, "no-such-folder")), "La ruta indicada no es una carpeta.")
        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty)
        self.assertEqual(self.scan_path(empty), "Everything is clean according to these rules.")
        self.assertEqual(self.list_message(), [1, "No items were found in the folder."])
        before = len(self.toasts())
        busy = self.js("""
          document.getElementById('scanButton').click();
          return document.getElementById('scanButton').textContent;
        """)
        self.assertEqual(busy, "⌕Analyzing")
        self.wait_toasts(before + 1)

    def test_folder_choice_texts(self):
        self.set_zenity_answer(self.root)
        self.s.click(self.s.find("#selectFolderButton"))
        self.assertEqual(self.wait_toasts(2)[0], "Local folder selected.")
        os.remove(self.answer_file)
        self.js("window.__toasts = []; document.getElementById('rootPath').value = '';")
        self.s.click(self.s.find("#selectFolderButton"))
        self.assertEqual(self.wait_alert(), "Paste the local folder path:")
        self.s.send_alert_text(" ")
        self.s.accept_alert()
        self.assertEqual(self.wait_toasts(1), ["Paste an absolute local path, for example /Volumes/Drive/Folder."])
        self.s.click(self.s.find("#selectFolderButton"))
        self.wait_alert()
        self.s.accept_alert()  # the proposed /Volumes/
        toasts = self.wait_toasts(3)
        self.assertIn("Local path ready. Click Analyze.", toasts)

    def test_apply_texts(self):
        make_tree(self.root, ["Otro Nombre.txt"])
        self.scan_path(self.root)
        self.s.click(self.s.find("#downloadButton"))
        before = len(self.toasts())
        pill = self.js("""
          document.getElementById('confirmApplyButton').click();
          return document.getElementById('statusPill').textContent;
        """)
        self.assertEqual(pill, "Applying")
        toasts = self.wait_toasts(before + 1)
        self.assertEqual(toasts[before:], ["Changes applied: 1. Log saved."])
        self.assertEqual(self.row("Otro_Nombre.txt")["badges"], ["state-badge renamed|Renamed"])


class SpanishAndPreviewPages(PageTest):
    def test_spanish_static_texts(self):
        self.assertEqual(self.js(STATIC_TEXTS), SPANISH_TEXTS)

    def test_preview_page_is_the_index_with_the_desktop_class(self):
        files = self.s.execute_async("""
          const done = arguments[0];
          Promise.all(['./index.html', './desktop-preview.html'].map((u) => fetch(u).then((r) => r.text())))
            .then(done, (e) => done('fetch failed: ' + e));
        """)
        index, preview = files
        self.assertIn('<body class="is-desktop-app">', preview)
        self.assertNotIn('<body class=', index)
        self.assertEqual(preview.replace('<body class="is-desktop-app">', "<body>"), index)

        self.load(PREVIEW)
        self.assertEqual(self.js(STATIC_TEXTS), SPANISH_TEXTS)
        make_tree(self.root, ["a b.txt"])
        self.assertEqual(self.scan_path(self.root), "Vista previa lista. Revisa la tabla antes de aplicar.")
        self.assertEqual(self.rows()[0]["new"], "a_b.txt")

    def test_nothing_links_to_the_other_pages(self):
        for url in (INDEX, PREVIEW, ENGLISH):
            with self.subTest(url=url):
                self.load(url)
                links = self.js("return Array.from(document.querySelectorAll('a[href]')).map((a) => a.href);")
                for href in links:
                    self.assertFalse(href.startswith("app:"), href)


if __name__ == "__main__":
    page_support.main()
