// The stages of scan_folder, in the order it runs them: root check, option
// normalisation, (walk), naming pass, clash numbering, proposed relative
// paths, the existing-target warning and the totals. Exposed one by one so
// that each rule can be tested on its own. After the walk, scan_folder runs
// the same rules on its compact table (scan_table.hpp); the forms here state
// them on ScanItem records, one record at a time, and the tests hold the two
// to the same results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "platform/fs.hpp"

namespace clarimo {

inline constexpr std::string_view kEmptyRootMessage = "Indica una ruta local válida.";
inline constexpr std::string_view kUrlMessage =
    "Clarimo solo trabaja con rutas locales del equipo, no con URLs.";
inline constexpr std::string_view kNotAbsoluteMessage = "Indica una ruta absoluta local.";
inline constexpr std::string_view kNotAFolderMessage = "La ruta indicada no es una carpeta.";
inline constexpr std::string_view kTargetExistsWarning = "Ya existe un elemento con ese nombre";

// The canonical root in both forms: native for the walk, text for records.
struct ScanRoot {
  fs::NativePath native;
  std::string text;
};

// Trims the text, refuses URLs other than "file://" (whose rest is
// percent-decoded), requires an absolute path and resolves it to the
// canonical path of an existing folder. Fails with one of the four messages
// above, in that order of checks; the system's own error is not reported.
Result<ScanRoot> resolve_scan_root(const std::string& root);

// The padding width that `numberPadding` asks for in mode "manual", before
// the cap: see normalize_options.
std::uint32_t requested_padding(const nlohmann::json& number_padding);

// Unknown texts become the defaults ("preserve", "underscore", "manual"),
// `maxLength` is clamped to 12-240, and `numberPadding` and
// `effectiveNumberPadding` both become the padding width: 1 in mode "auto",
// else 1 for a request of 0 and the request capped at 12 otherwise.
Options normalize_options(Options options);

// Sets each item's proposed name, target, `changed` and `lengthTrimmed` from
// the naming rules, one item at a time.
void naming_pass(std::vector<ScanItem>& items, const Options& options);

// Makes the proposed names unique inside each folder, case-insensitively:
// unchanged items claim their names first, then changed ones in walk order;
// a clashing name gets "_" and a counter of at least two digits before its
// extension, the stem cut to keep within `max_length` where it can.
void dedupe_suggested_names(std::vector<ScanItem>& items, std::uint32_t max_length);

// Exact sourcePath -> suggestedName of every item (views into the items,
// valid while they are unchanged).
std::unordered_map<std::string_view, std::string_view> map_folder_suggestions(
    const std::vector<ScanItem>& items);

// Sets `suggestedRelativePath` (each component that is a scanned entry
// written as that entry's proposed name) and `pathChanged`.
void rebuild_relative_paths(const std::string& root, std::vector<ScanItem>& items);

// The Unicode lower-case of every item's sourcePath.
void collect_source_path_keys(const std::vector<ScanItem>& items,
                              std::unordered_set<std::string>& keys);

// Warns each changed item whose target exists as an entry that the scan does
// not list. `native_paths[i]` is the native path of item i; the target is
// tested beside it, under the proposed name.
void mark_existing_targets(std::vector<ScanItem>& items,
                           const std::vector<fs::NativePath>& native_paths);

// The result with its four counts.
ScanResult assemble_scan_result(std::string root, Options options, std::vector<ScanItem> items);

}  // namespace clarimo
