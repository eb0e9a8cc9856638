// A second statement of the scan's rules, on ScanItem records one at a time,
// as the rules read: a model that the tests hold the shipped table stages
// (core/scan_table.hpp) to. It lives with the tests and nothing shipped
// calls it. Its walk is the shipped walk read as records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "platform/fs.hpp"

namespace clarimo::testing {

// Sets each item's proposed name, target, `changed` and `lengthTrimmed` from
// the naming rules, one item at a time.
void naming_pass(std::vector<ScanItem>& items, const Options& options);

// Makes the proposed names unique inside each folder, case-insensitively:
// unchanged items claim their names first, then changed ones in walk order;
// a clashing name gets "_" and a counter of at least two digits before its
// extension, the stem cut to keep within `max_length` where it can.
void dedupe_suggested_names(std::vector<ScanItem>& items, std::uint32_t max_length);

// Sets `suggestedRelativePath` (each component that is a scanned entry
// written as that entry's proposed name) and `pathChanged`.
void rebuild_relative_paths(const std::string& root, std::vector<ScanItem>& items);

// Warns each changed item whose target exists as an entry that the scan does
// not list. `native_paths[i]` is the native path of item i; the target is
// tested beside it, under the proposed name.
void mark_existing_targets(std::vector<ScanItem>& items,
                           const std::vector<fs::NativePath>& native_paths);

// The result with its four counts.
ScanResult assemble_scan_result(std::string root, Options options, std::vector<ScanItem> items);

// The whole scan by the model: the shipped root check, option normalisation
// and walk, then the stages above. Same errors as scan_folder_table.
Result<ScanResult> model_scan(const std::string& root, const Options& options);

// The reply the model writes for a result: what write_scan_table writes for
// the shipped table of the same scan.
std::string write_scan_result(const ScanResult& result);
void write_scan_item(std::string& out, const ScanItem& item);

}  // namespace clarimo::testing
