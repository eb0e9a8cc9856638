// apply_changes: scans the folder again, renames the chosen entries of that
// fresh scan that are changed and free of warnings (files first, deeper paths
// first), never replacing an existing entry, and writes one run record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/env.hpp"
#include "core/records.hpp"
#include "core/scan.hpp"

namespace clarimo {

inline constexpr std::string_view kNothingSelectedMessage =
    "No hay elementos seleccionados para procesar.";

// The ApplyResult, or the scan's error text, or kNothingSelectedMessage, or
// the system's error text when the run record cannot be prepared (the folder
// "outputs" under the current directory, the record file in it, created new,
// or the record's frame, as large as its largest possible content, written
// into it; all before the first move, so that nothing is moved then, a full
// disk included), or when writing the record fails after the moves.
//
// The record is valid JSON after each of its writes and lists each move by
// one positioned write as soon as it is made, so that a run killed at any
// moment leaves a record of every move made but the last; the final write
// leaves exactly the bytes of write_run_record. A record that another
// program removed or replaced meanwhile is written again as a new file (the
// folder "outputs" made again if need be); when that fails, the command fails
// with the system's error.
//
// Each chosen item is moved by the native path that the fresh scan's walk
// found, to its proposed name in the same folder, by fs::TreeMover made from
// the root that the fresh scan held open and listed: never replacing an
// entry and never outside that root, nor in a folder that left it. A move
// that the system refuses (an entry exists under the new name, the entry is
// gone, a folder on its path is now a link or elsewhere, ...) is a
// FailedItem and the next one is tried. A record of the same second that
// exists already is never touched: the apply waits for the next second's
// name. The result's lists are the record's, and `logPath` is where the
// record is when the command returns, also when a folder above it was among
// those renamed.
//
// Reaches the system through `env` for the fresh scan (scan_folder_table),
// the moves, the record's files and the room of its final file, and the
// seconds of the record's name and the pauses of that wait; the rest of the
// record's writes go to its files directly.
Result<ApplyResult> apply_changes(Env& env, const std::string& root, const Options& options,
                                  const std::vector<std::uint32_t>& selectedIds);

// Whether a fresh-scan item is moved: changed, chosen and without warnings.
bool keep_for_apply(const TableItem& item, bool chosen);

// What orders the moves of two items: their kind and the number of
// components of their sourcePath.
struct MoveRank {
  EntryKind type = EntryKind::kFile;
  std::size_t depth = 0;
};

// Files before folders; of the same kind, more path components first; -1, 0
// or 1. Used with a stable sort, so equal items keep the scan's order.
int apply_order(const MoveRank& a, const MoveRank& b);

}  // namespace clarimo
