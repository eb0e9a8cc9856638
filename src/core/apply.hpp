// apply_changes: scans the folder again, renames the chosen entries of that
// fresh scan that are changed and free of warnings (files first, deeper paths
// first), never replacing an existing entry, and writes one run record.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/records.hpp"

namespace clarimo {

inline constexpr std::string_view kNothingSelectedMessage =
    "No hay elementos seleccionados para procesar.";

// The ApplyResult, or the scan's error text, or kNothingSelectedMessage, or
// the system's error text when the run record cannot be prepared (the folder
// "outputs" under the current directory, or the record file in it, which is
// created new before the first move; then nothing is moved), or when writing
// the record fails after the moves.
//
// Each chosen item is moved by the native path that the fresh scan's walk
// found, to its proposed name in the same folder; a move that the system
// refuses (an entry exists under the new name, the entry is gone, ...) is a
// FailedItem and the next one is tried. A record of the same second that
// exists already is never touched: the apply waits for the next second's
// name.
Result<ApplyResult> apply_changes(const std::string& root, const Options& options,
                                  const std::vector<std::uint32_t>& selectedIds);

// Whether a fresh-scan item is moved: changed, chosen and without warnings.
bool keep_for_apply(const ScanItem& item, const std::unordered_set<std::uint32_t>& selected);

// Files before folders; of the same kind, more path components first; -1, 0
// or 1. Used with a stable sort, so equal items keep the scan's order.
int apply_order(const ScanItem& a, const ScanItem& b);

}  // namespace clarimo
