"use strict";

// Page script of the Clarimo window: builds the naming options from the rule
// controls, calls the back end through the host's bridge, shows the scan,
// runs the review and the apply. Every text that comes from the back end or
// from an error is written as plain text, never as markup.

(function () {
  // Every text this script writes. The English page carries the same script
  // with this table translated: the build (tools/page_script.cpp) finds the
  // table by its first line and its end by the first "  };" after it, each
  // exactly as it stands here.
  const TEXT = {
    reviewButton: "Revisar y aplicar",
    scanIdle: "Analizar",
    scanBusy: "Analizando",
    pillAnalyzed: "Analizado / Vista previa",
    pillIdle: "Sin analizar",
    pillApplying: "Aplicando",
    pillError: "Error",
    selectedCount: (n, m) => `${n} de ${m} seleccionados`,
    stateRenamed: "Renombrado",
    stateProposed: "Propuesto cambio",
    statePathChanged: "Cambia ruta",
    stateSame: "Sin cambios",
    longName: "Nombre largo",
    actionNumber: "Numerar",
    actionTrim: "Recortar",
    typeFolder: "Carpeta",
    typeFile: "Archivo",
    sortFolder: "carpeta",
    sortFile: "archivo",
    noItems: "No se encontraron elementos en la carpeta.",
    noPending: "No hay cambios pendientes.",
    process: "Procesar",
    toastBlocked: "Hay avisos que deben resolverse antes de aplicar cambios.",
    toastChanges: "Vista previa lista. Revisa la tabla antes de aplicar.",
    toastClean: "Todo está limpio según estas reglas.",
    toastApplied: (n) => `Cambios aplicados: ${n}. Registro guardado.`,
    toastFolderChosen: "Carpeta local seleccionada.",
    promptMessage: "Pega la ruta local de la carpeta:",
    promptDefault: "/Volumes/",
    toastPathReady: "Ruta local preparada. Pulsa Analizar.",
    toastPathRefused: "Pega una ruta local absoluta, por ejemplo /Volumes/Disco/Carpeta.",
    commandUnavailable: "Comando de escritorio no disponible.",
  };

  const TOAST_MS = 3600;

  // Lists longer than this draw only the rows in and near the view; shorter
  // ones hold every row at its natural height.
  const FULL_LIST_ROWS = 300;
  // Rows drawn past each edge of the view, ready before a scroll reaches them.
  const OVERSCAN_ROWS = 12;

  // Taken once, so that nothing the page later assigns can redirect the calls.
  // The page tests (tests/page/page_support.py) find this line by its exact
  // text to put their recorder in the bridge's place.
  const host = window.clarimoHost;
  const invoke = host && typeof host.invoke === "function" ? host.invoke.bind(host) : null;

  const COMMANDS = {
    "/api/select-folder": { command: "select_folder", keys: null },
    "/api/scan": { command: "scan_folder", keys: ["root", "options"] },
    "/api/apply": { command: "apply_changes", keys: ["root", "options", "selectedIds"] },
  };

  const SVG_NS = "http://www.w3.org/2000/svg";
  const typeIcons = {
    folder:
      "M3 6.5A2.5 2.5 0 0 1 5.5 4h4.2c.7 0 1.36.33 1.78.89l.83 1.11h6.19A2.5 2.5 0 0 1 21 8.5v8A3.5 3.5 0 0 1 17.5 20h-11A3.5 3.5 0 0 1 3 16.5v-10Z",
    file: "M6 3.5h8.2L19 8.3v12.2H6V3.5Zm8 1.8V9h3.7L14 5.3Z",
  };

  // Spanish collation on every page, digits compared by value, case and
  // accents ignored ("ñ" stays its own letter).
  const collator = new Intl.Collator("es", { sensitivity: "base", numeric: true });

  const $ = (id) => document.getElementById(id);
  const el = {
    openManualButton: $("openManualButton"),
    statusPill: $("statusPill"),
    rootPath: $("rootPath"),
    selectFolderButton: $("selectFolderButton"),
    caseModeField: $("caseModeField"),
    caseMode: $("caseMode"),
    spaceMode: $("spaceMode"),
    numberPaddingMode: $("numberPaddingMode"),
    numberPaddingField: $("numberPaddingField"),
    numberPadding: $("numberPadding"),
    maxLength: $("maxLength"),
    filesOnly: $("filesOnly"),
    ignoreSubfolders: $("ignoreSubfolders"),
    hidePaths: $("hidePaths"),
    ignoreHiddenSystem: $("ignoreHiddenSystem"),
    scanButton: $("scanButton"),
    downloadButton: $("downloadButton"),
    totalCount: $("totalCount"),
    changeCount: $("changeCount"),
    blockedCount: $("blockedCount"),
    resultsList: $("resultsList"),
    previewDialog: $("previewDialog"),
    closePreviewButton: $("closePreviewButton"),
    selectAllChanges: $("selectAllChanges"),
    selectedCount: $("selectedCount"),
    previewList: $("previewList"),
    cancelPreviewButton: $("cancelPreviewButton"),
    confirmApplyButton: $("confirmApplyButton"),
    manualDialog: $("manualDialog"),
    closeManualButton: $("closeManualButton"),
    toast: $("toast"),
  };
  const sortButtons = Array.from(document.querySelectorAll(".sort-button"));

  const ruleControls = [
    el.caseMode,
    el.ignoreHiddenSystem,
    el.filesOnly,
    el.ignoreSubfolders,
    el.hidePaths,
    el.spaceMode,
    el.numberPaddingMode,
    el.numberPadding,
    el.maxLength,
  ];

  // ---- page state ----
  let currentScan = null;
  let selectedIds = new Set();
  let recentlyRenamedPaths = new Set();
  const tableSort = { key: null, direction: "asc" };
  let previousNumberPaddingMode = el.numberPaddingMode.value;
  // Scans and applies started by this page that have not answered yet. While
  // any is open the scan on display may not be the one the ids would be sent
  // for, so the review stays shut and the apply does nothing.
  let openRequests = 0;
  const resultsWindow = createRowWindow(el.resultsList);
  const previewWindow = createRowWindow(el.previewList);

  // ---- helpers ----

  function errorText(error) {
    if (error && typeof error === "object" && "message" in error) return String(error.message);
    return String(error);
  }

  function emptyState(text) {
    const block = document.createElement("div");
    block.className = "empty-state";
    block.textContent = text;
    return block;
  }

  function iconSpan(glyph) {
    const span = document.createElement("span");
    span.className = "icon";
    span.textContent = glyph;
    return span;
  }

  function showToast(message) {
    el.toast.textContent = message;
    el.toast.classList.add("show");
    // Each message keeps its own timer: a later message is hidden when the
    // earlier one's time runs out.
    window.setTimeout(() => el.toast.classList.remove("show"), TOAST_MS);
  }

  // One scrolled list whose rows are made on demand. A long list draws only
  // the rows in and near the view; the style gives each of its rows one
  // height, so two empty blocks stand for the rows above and below them and
  // the scroll bar stays true to the whole list.
  function createRowWindow(list) {
    let count = 0;
    let buildRow = null;
    let pitch = 0;
    let drawn = new Map();
    let first = 0;
    let last = 0;
    const above = spacer();
    const below = spacer();

    function spacer() {
      const block = document.createElement("div");
      block.className = "row-spacer";
      block.setAttribute("aria-hidden", "true");
      return block;
    }

    function reset() {
      count = 0;
      buildRow = null;
      pitch = 0;
      drawn = new Map();
      first = 0;
      last = 0;
      list.classList.remove("is-virtual");
    }

    // Replaces the list's content by one block of class empty-state.
    function message(text) {
      reset();
      list.replaceChildren(emptyState(text));
    }

    // Shows rowCount rows; build(index) makes the row at that place. A long
    // list that follows a long list (a sort, a rescan) keeps its scroll
    // position, as a list drawn whole would.
    function show(rowCount, build) {
      if (count <= FULL_LIST_ROWS || pitch === 0 || rowCount <= FULL_LIST_ROWS) reset();
      count = rowCount;
      buildRow = build;
      drawn = new Map();
      first = -1;
      if (count <= FULL_LIST_ROWS) {
        const rows = document.createDocumentFragment();
        for (let index = 0; index < count; index += 1) rows.append(build(index));
        list.replaceChildren(rows);
        return;
      }
      list.classList.add("is-virtual");
      draw();
    }

    function measure() {
      const probe = buildRow(0);
      drawn = new Map([[0, probe]]);
      first = 0;
      last = 1;
      above.style.height = "0px";
      list.replaceChildren(above, probe, below);
      pitch = probe.offsetHeight;
      below.style.height = `${(count - 1) * pitch}px`;
    }

    function draw() {
      if (!buildRow || count <= FULL_LIST_ROWS) return;
      if (pitch === 0) measure();
      // Not laid out (a hidden list): the next scroll or resize draws it.
      if (pitch === 0) return;
      const top = Math.min(list.scrollTop, count * pitch);
      const from = Math.max(0, Math.floor(top / pitch) - OVERSCAN_ROWS);
      const to = Math.min(count, Math.ceil((top + list.clientHeight) / pitch) + OVERSCAN_ROWS);
      if (from === first && to === last) return;
      const next = new Map();
      const rows = [];
      for (let index = from; index < to; index += 1) {
        const row = drawn.get(index) || buildRow(index);
        next.set(index, row);
        rows.push(row);
      }
      drawn = next;
      first = from;
      last = to;
      above.style.height = `${from * pitch}px`;
      below.style.height = `${(count - to) * pitch}px`;
      list.replaceChildren(above, ...rows, below);
    }

    // A narrow window gives the rows another height: keep the first row in
    // view where it was.
    function remeasure() {
      if (!buildRow || count <= FULL_LIST_ROWS) return;
      const row = pitch > 0 ? list.scrollTop / pitch : 0;
      pitch = 0;
      measure();
      if (pitch > 0) list.scrollTop = row * pitch;
      first = -1;
      draw();
    }

    list.addEventListener("scroll", draw, { passive: true });
    window.addEventListener("resize", remeasure);
    return { show, message, draw };
  }

  // ---- options and control rules ----

  function numberOr(input, fallback) {
    return input.value === "" ? fallback : Number(input.value);
  }

  function options() {
    const paddingMode = el.numberPaddingMode.value;
    return {
      caseMode: el.caseMode.value,
      ignoreHiddenSystem: el.ignoreHiddenSystem.checked,
      filesOnly: el.filesOnly.checked,
      ignoreSubfolders: el.ignoreSubfolders.checked,
      hidePaths: el.hidePaths.checked,
      spaceMode: el.spaceMode.value,
      numberPaddingMode: paddingMode,
      numberPadding: paddingMode === "auto" ? "auto" : numberOr(el.numberPadding, 0),
      maxLength: numberOr(el.maxLength, 120),
    };
  }

  function updateCaseModeAvailability() {
    const compact = el.spaceMode.value === "titleCompact";
    el.caseMode.disabled = compact;
    el.caseModeField.classList.toggle("disabled", compact);
  }

  function updatePaddingAvailability() {
    const mode = el.numberPaddingMode.value;
    if (mode === "auto") {
      el.numberPadding.value = "1";
    } else {
      if (previousNumberPaddingMode === "auto") el.numberPadding.value = "2";
      const text = el.numberPadding.value;
      if (text === "" || Number(text) < 1) el.numberPadding.value = "2";
    }
    const auto = mode === "auto";
    el.numberPadding.disabled = auto;
    el.numberPaddingField.classList.toggle("disabled", auto);
    previousNumberPaddingMode = mode;
  }

  // ---- command bridge ----

  async function postJson(url, payload) {
    const entry = COMMANDS[url];
    if (!entry || !invoke) throw new Error(TEXT.commandUnavailable);
    let args;
    if (entry.keys) {
      args = {};
      for (const key of entry.keys) args[key] = payload[key];
    }
    try {
      return await (args === undefined ? invoke(entry.command) : invoke(entry.command, args));
    } catch (reason) {
      throw new Error(errorText(reason));
    }
  }

  // ---- folder choice ----

  function percentDecode(text) {
    // Throws on a stray "%" or on bytes that are not UTF-8.
    return decodeURIComponent(text);
  }

  function normalizeLocalPath(value) {
    const text = String(value == null ? "" : value).trim();
    if (text === "") return "";
    if (!text.startsWith("file://")) return text;
    try {
      return percentDecode(new URL(text).pathname);
    } catch (firstError) {
      return percentDecode(text.slice("file://".length));
    }
  }

  function setRootPath(value) {
    const path = normalizeLocalPath(value);
    if (path === "") return false;
    el.rootPath.value = path;
    scan();
    return true;
  }

  function currentRootPath() {
    const typed = el.rootPath.value.trim();
    const path = normalizeLocalPath(el.rootPath.value);
    if (path !== "" && path !== typed) el.rootPath.value = path;
    return path;
  }

  // Throws when the answer is a file:// text that does not decode.
  function promptForLocalPath() {
    const proposed = el.rootPath.value || TEXT.promptDefault;
    const answer = window.prompt(TEXT.promptMessage, proposed);
    if (answer === null) return;
    if (setRootPath(answer)) {
      showToast(TEXT.toastPathReady);
    } else {
      showToast(TEXT.toastPathRefused);
    }
  }

  async function chooseFolder() {
    el.selectFolderButton.disabled = true;
    try {
      try {
        const selection = await postJson("/api/select-folder", {});
        if (setRootPath(selection ? selection.root : "")) {
          showToast(TEXT.toastFolderChosen);
        } else {
          promptForLocalPath();
        }
      } catch (error) {
        try {
          promptForLocalPath();
        } catch (ignored) {
          // A second undecodable answer ends the choice without a message.
        }
      }
    } finally {
      el.selectFolderButton.disabled = false;
    }
  }

  function setRootFromField() {
    try {
      setRootPath(el.rootPath.value);
    } catch (ignored) {
      // An undecodable file:// text in the field starts nothing.
    }
  }

  // ---- scan view ----

  function setBusy(busy, label = TEXT.scanIdle) {
    el.scanButton.disabled = busy;
    el.scanButton.replaceChildren(iconSpan("⌕"), document.createTextNode(label));
  }

  function updateSummary(scanResult) {
    if (scanResult) {
      el.totalCount.textContent = String(scanResult.total);
      el.changeCount.textContent = String(scanResult.changeCount);
      el.blockedCount.textContent = String(scanResult.blockedCount + scanResult.noticeCount);
      el.statusPill.textContent = TEXT.pillAnalyzed;
      el.statusPill.classList.add("is-analyzed");
    } else {
      el.totalCount.textContent = "0";
      el.changeCount.textContent = "0";
      el.blockedCount.textContent = "0";
      el.statusPill.textContent = TEXT.pillIdle;
      el.statusPill.classList.remove("is-analyzed");
    }
  }

  // Every scan shows its own message, except the rescan that an apply starts:
  // there the apply's message is the news, and a rescan's message shown over
  // it would read as if nothing had been applied. A failed rescan still
  // shows its error as the list's only block.
  async function scan({ afterApply = false } = {}) {
    openRequests += 1;
    setBusy(true, TEXT.scanBusy);
    try {
      let result;
      try {
        result = await postJson("/api/scan", { root: currentRootPath(), options: options() });
      } catch (error) {
        const message = errorText(error);
        currentScan = null;
        updateSummary(null);
        resultsWindow.message(message);
        if (!afterApply) showToast(message);
        return;
      }
      currentScan = result;
      updateSummary(currentScan);
      renderRows(currentScan);
      if (afterApply) return;
      if (currentScan.blockedCount > 0) {
        showToast(TEXT.toastBlocked);
      } else if (currentScan.changeCount > 0) {
        showToast(TEXT.toastChanges);
      } else {
        showToast(TEXT.toastClean);
      }
    } finally {
      setBusy(false);
      openRequests -= 1;
    }
  }

  function hasWarnings(item) {
    return Array.isArray(item.warnings) && item.warnings.length > 0;
  }

  function lengthAction(item) {
    if (item.dedupeNumbered) return TEXT.actionNumber;
    if (item.lengthTrimmed) return TEXT.actionTrim;
    return "";
  }

  function itemStateInfo(item) {
    const showsChange = Boolean(item.pathChanged || item.changed);
    const renamed = recentlyRenamedPaths.has(item.sourcePath);
    const warned = hasWarnings(item);
    let stateClass;
    let stateText;
    if (warned) {
      stateClass = "warn";
      stateText = item.warnings.join(", ");
    } else if (renamed) {
      stateClass = "renamed";
      stateText = TEXT.stateRenamed;
    } else {
      stateClass = showsChange ? "ok" : "same";
      if (item.changed) stateText = TEXT.stateProposed;
      else if (item.pathChanged) stateText = TEXT.statePathChanged;
      else stateText = TEXT.stateSame;
    }
    return { showsChange, renamed, warned, lengthAction: lengthAction(item), stateClass, stateText };
  }

  function bareNames() {
    const used = currentScan && currentScan.options ? currentScan.options : {};
    return Boolean(used.filesOnly || used.hidePaths);
  }

  function displayOriginalPath(item) {
    return bareNames() ? item.name : item.relativePath;
  }

  function displayProposedPath(item, suggested) {
    if (bareNames()) return suggested ? item.suggestedName : item.name;
    return suggested ? item.suggestedRelativePath : item.relativePath;
  }

  function pathDisplayParts(path) {
    const text = String(path == null ? "" : path);
    const cut = text.lastIndexOf("/");
    if (cut === -1) return { dir: "", file: text };
    return { dir: text.slice(0, cut + 1), file: text.slice(cut + 1) };
  }

  function renderPathParts(element, path, mode) {
    const parts = pathDisplayParts(path);
    element.replaceChildren();
    if (parts.dir !== "") {
      const dir = document.createElement("span");
      dir.className = "path-dir";
      dir.textContent = parts.dir;
      element.append(dir);
    }
    const file = document.createElement("span");
    file.className = "path-file";
    file.textContent = parts.file;
    element.append(file);
    element.setAttribute("data-path-mode", mode);
  }

  function pathSpan(kind, path, mode) {
    const span = document.createElement("span");
    span.className = `path-text ${kind}`;
    renderPathParts(span, path, mode);
    return span;
  }

  function typeBadge(item) {
    const folder = item.type === "folder";
    const badge = document.createElement("span");
    badge.className = `type-badge ${folder ? "folder" : "file"}`;
    badge.setAttribute("role", "img");
    const label = folder ? TEXT.typeFolder : TEXT.typeFile;
    badge.setAttribute("aria-label", label);
    badge.title = label;
    const svg = document.createElementNS(SVG_NS, "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("aria-hidden", "true");
    const shape = document.createElementNS(SVG_NS, "path");
    shape.setAttribute("d", folder ? typeIcons.folder : typeIcons.file);
    svg.append(shape);
    badge.append(svg);
    return badge;
  }

  function stateBadge(kind, text) {
    const badge = document.createElement("span");
    badge.className = `state-badge ${kind}`;
    badge.textContent = text;
    return badge;
  }

  function sortValue(item, key) {
    if (key === "type") return item.type === "folder" ? TEXT.sortFolder : TEXT.sortFile;
    if (key === "name") return displayOriginalPath(item);
    const info = itemStateInfo(item);
    if (info.lengthAction !== "") return `${TEXT.longName} ${info.lengthAction}`;
    return info.stateText;
  }

  // Sort ranks of the items of one scan, per key: ordering 100,000 names by
  // the collation is the slow part, so it is done once per scan and key, and
  // either direction is then an integer sort. Texts that the collation holds
  // equal share a rank.
  const rankCache = { scan: null, renamed: null, ranks: new Map() };

  function sortRanks(items, key) {
    if (rankCache.scan !== currentScan || rankCache.renamed !== recentlyRenamedPaths) {
      rankCache.scan = currentScan;
      rankCache.renamed = recentlyRenamedPaths;
      rankCache.ranks.clear();
    }
    let ranks = rankCache.ranks.get(key);
    if (ranks) return ranks;
    const texts = items.map((item) => String(sortValue(item, key)));
    ranks = new Int32Array(items.length);
    if (key === "name") {
      const order = Array.from(texts.keys()).sort((a, b) => collator.compare(texts[a], texts[b]));
      let rank = 0;
      order.forEach((index, at) => {
        if (at > 0 && collator.compare(texts[order[at - 1]], texts[index]) !== 0) rank = at;
        ranks[index] = rank;
      });
    } else {
      // Type and state have a handful of distinct texts: collate those alone.
      const distinct = Array.from(new Set(texts)).sort((a, b) => collator.compare(a, b));
      const rankOf = new Map();
      let rank = 0;
      distinct.forEach((text, at) => {
        if (at > 0 && collator.compare(distinct[at - 1], text) !== 0) rank = at;
        rankOf.set(text, rank);
      });
      texts.forEach((text, index) => {
        ranks[index] = rankOf.get(text);
      });
    }
    rankCache.ranks.set(key, ranks);
    return ranks;
  }

  function sortedItems(items) {
    const key = tableSort.key;
    if (!key) return items.slice();
    const ranks = sortRanks(items, key);
    const flip = tableSort.direction === "desc" ? -1 : 1;
    const order = Array.from(items.keys());
    order.sort((a, b) => (ranks[a] - ranks[b]) * flip || items[a].id - items[b].id);
    return order.map((index) => items[index]);
  }

  function updateSortButtons() {
    for (const button of sortButtons) {
      const arrow = button.querySelector(".sort-arrow");
      const current = tableSort.key !== null && button.dataset.sortKey === tableSort.key;
      button.classList.toggle("active", current);
      button.setAttribute("data-direction", current ? tableSort.direction : "");
      if (arrow) arrow.textContent = current ? (tableSort.direction === "asc" ? "↑" : "↓") : "↕";
    }
  }

  function resultRow(item) {
    const info = itemStateInfo(item);
    const row = document.createElement("article");
    row.className = "result-row";
    if (info.showsChange || info.renamed) row.classList.add("changed");
    if (info.warned) row.classList.add("blocked");

    const state = document.createElement("span");
    state.className = "state-cell";
    if (!info.warned && info.lengthAction !== "") {
      state.append(stateBadge("notice", TEXT.longName), stateBadge("ok", info.lengthAction));
    } else {
      state.append(stateBadge(info.stateClass, info.stateText));
    }

    row.append(
      typeBadge(item),
      pathSpan("old-name", displayOriginalPath(item), "old"),
      pathSpan("new-name", displayProposedPath(item, info.showsChange), "new"),
      state,
    );
    return row;
  }

  function renderRows(scanResult) {
    updateSortButtons();
    if (!scanResult || !Array.isArray(scanResult.items) || scanResult.items.length === 0) {
      resultsWindow.message(TEXT.noItems);
      return;
    }
    const rows = sortedItems(scanResult.items);
    resultsWindow.show(rows.length, (index) => resultRow(rows[index]));
  }

  function onSortClick(event) {
    const key = event.currentTarget.dataset.sortKey;
    if (key !== "type" && key !== "name" && key !== "state") return;
    if (tableSort.key === key) {
      tableSort.direction = tableSort.direction === "asc" ? "desc" : "asc";
    } else {
      tableSort.key = key;
      tableSort.direction = "asc";
    }
    if (currentScan) renderRows(currentScan);
  }

  // ---- review and apply ----

  // The selectable changes of the scan on display, worked out once per scan:
  // the review's counter reads their number at every tick.
  const selectableCache = { scan: null, items: [] };

  function selectableChanges() {
    if (!currentScan || !Array.isArray(currentScan.items)) return [];
    if (selectableCache.scan !== currentScan) {
      selectableCache.scan = currentScan;
      selectableCache.items = currentScan.items.filter((item) => item.changed && !hasWarnings(item));
    }
    return selectableCache.items;
  }

  function applyChanges() {
    if (openRequests > 0) return;
    if (!currentScan || selectableChanges().length === 0) return;
    // Opened first: the review list measures its rows in the open dialog.
    el.previewDialog.showModal();
    renderPreview();
  }

  function previewRow(item) {
    const warned = hasWarnings(item);
    const row = document.createElement("label");
    row.className = "preview-row";
    if (warned) row.classList.add("blocked");

    const check = document.createElement("input");
    check.type = "checkbox";
    check.className = "preview-check";
    check.value = String(item.id);
    check.dataset.id = String(item.id);
    check.checked = !warned && selectedIds.has(item.id);
    check.disabled = warned;
    check.addEventListener("change", () => {
      if (check.checked) selectedIds.add(item.id);
      else selectedIds.delete(item.id);
      updateSelectedCount();
    });

    const paths = document.createElement("span");
    paths.className = "preview-paths";
    paths.append(
      pathSpan("old-name", displayOriginalPath(item), "old"),
      pathSpan("new-name", displayProposedPath(item, true), "new"),
    );

    const badge = warned ? stateBadge("warn", item.warnings.join(", ")) : stateBadge("ok", TEXT.process);
    row.append(check, paths, badge);
    return row;
  }

  function renderPreview() {
    selectedIds = new Set(selectableChanges().map((item) => item.id));
    const changedItems = currentScan.items.filter((item) => item.changed);
    if (changedItems.length === 0) {
      previewWindow.message(TEXT.noPending);
      updateSelectedCount();
      return;
    }
    previewWindow.show(changedItems.length, (index) => previewRow(changedItems[index]));
    updateSelectedCount();
  }

  function updateSelectedCount() {
    const n = selectedIds.size;
    const m = selectableChanges().length;
    el.selectedCount.textContent = TEXT.selectedCount(n, m);
    el.selectAllChanges.checked = m > 0 && n === m;
    el.selectAllChanges.indeterminate = n > 0 && n < m;
    el.confirmApplyButton.disabled = n === 0;
  }

  function onSelectAll() {
    const all = el.selectAllChanges.checked;
    selectedIds = all ? new Set(selectableChanges().map((item) => item.id)) : new Set();
    // Rows not drawn yet take their state from selectedIds when they are.
    for (const check of el.previewList.querySelectorAll(".preview-check")) {
      if (!check.disabled) check.checked = all;
    }
    updateSelectedCount();
  }

  // Where each entry that an apply renamed is once the whole apply is done.
  // The apply moves files before folders and deeper entries before shallower
  // ones, so each recorded `to` names the folders above the entry by the
  // names they had before the apply; a folder that the same apply renamed is
  // followed to its new name. Each folder is resolved once, so an apply of
  // many entries costs one look-up for each.
  function pathsAfterApply(applied) {
    const folderMoves = new Map();
    for (const entry of applied) {
      if (entry.type === "folder") folderMoves.set(entry.from, entry.to);
    }
    if (folderMoves.size === 0) return new Set(applied.map((entry) => entry.to));
    // An absolute path that does not begin with "/" is a Windows one.
    const separatorOf = (path) => (path.startsWith("/") ? "/" : "\\");
    const foldersNow = new Map();

    // Walks up from the folder to one already resolved (or the top), then
    // resolves the folders on the way back down.
    function folderNow(folder, separator) {
      const below = [];
      let path = folder;
      let now = foldersNow.get(path);
      while (now === undefined) {
        const named = folderMoves.has(path) ? folderMoves.get(path) : path;
        const cut = named.lastIndexOf(separator);
        if (cut <= 0) {
          now = named;
          foldersNow.set(path, now);
          break;
        }
        below.push([path, named.slice(cut)]);
        path = named.slice(0, cut);
        now = foldersNow.get(path);
      }
      for (let index = below.length - 1; index >= 0; index -= 1) {
        now += below[index][1];
        foldersNow.set(below[index][0], now);
      }
      return now;
    }

    const paths = new Set();
    for (const entry of applied) {
      const separator = separatorOf(entry.to);
      const cut = entry.to.lastIndexOf(separator);
      if (cut <= 0) {
        paths.add(entry.to);
      } else {
        paths.add(folderNow(entry.to.slice(0, cut), separator) + entry.to.slice(cut));
      }
    }
    return paths;
  }

  async function confirmApply() {
    if (openRequests > 0) return;
    if (!currentScan || selectedIds.size === 0) return;
    openRequests += 1;
    try {
      // The call goes out before the dialog closes: closing hands the focus
      // back and restyles the page, and the apply must not wait for that.
      let call;
      try {
        call = postJson("/api/apply", {
          root: currentRootPath(),
          options: options(),
          selectedIds: Array.from(selectedIds),
        });
      } catch (error) {
        call = Promise.reject(error);
      }
      el.previewDialog.close();
      el.statusPill.textContent = TEXT.pillApplying;
      let result;
      try {
        result = await call;
      } catch (error) {
        showToast(errorText(error));
        el.statusPill.textContent = TEXT.pillError;
        return;
      }
      const applied = Array.isArray(result.applied) ? result.applied : [];
      recentlyRenamedPaths = pathsAfterApply(applied);
      showToast(TEXT.toastApplied(result.appliedCount));
      await scan({ afterApply: true });
    } finally {
      openRequests -= 1;
    }
  }

  // ---- start-up ----

  document.body.classList.add("is-desktop-app");
  el.downloadButton.replaceChildren(iconSpan("✓"), document.createTextNode(TEXT.reviewButton));

  for (const control of ruleControls) {
    control.addEventListener("change", () => {
      updateCaseModeAvailability();
      updatePaddingAvailability();
      if (currentScan) scan();
    });
  }

  el.selectFolderButton.addEventListener("click", chooseFolder);
  el.rootPath.addEventListener("keydown", (event) => {
    if (event.key === "Enter") scan();
  });
  el.rootPath.addEventListener("paste", () => {
    window.setTimeout(setRootFromField, 0);
  });
  el.rootPath.addEventListener("change", setRootFromField);

  el.scanButton.addEventListener("click", () => scan());
  el.downloadButton.addEventListener("click", applyChanges);
  for (const button of sortButtons) button.addEventListener("click", onSortClick);
  el.confirmApplyButton.addEventListener("click", () => confirmApply());
  el.closePreviewButton.addEventListener("click", () => el.previewDialog.close());
  el.cancelPreviewButton.addEventListener("click", () => el.previewDialog.close());
  el.selectAllChanges.addEventListener("change", onSelectAll);
  el.openManualButton.addEventListener("click", () => el.manualDialog.showModal());
  el.closeManualButton.addEventListener("click", () => el.manualDialog.close());

  updateCaseModeAvailability();
  updatePaddingAvailability();
})();
