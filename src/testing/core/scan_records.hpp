// The shipped walk and scan read as records, for tests that look at items
// one field at a time: each ScanItem holds what the reply writes for it.
// Nothing shipped calls these; they only copy out of the table.
#pragma once

#include <string>
#include <vector>

#include "core/env.hpp"
#include "core/records.hpp"
#include "core/scan_table.hpp"
#include "core/walk.hpp"
#include "platform/fs.hpp"

namespace clarimo::testing {

// The items of a walk in walk order and, at the same index, the native path
// of each item's entry exactly as the listing named it.
struct WalkRecords {
  std::vector<ScanItem> items;
  std::vector<fs::NativePath> native_paths;
};

// walk_table in `env` on `root` (held here when not given), its items
// appended to `out` as records (id, type, name, relativePath, sourcePath),
// ids going on from the items already there. Same errors as walk_table; the
// items gathered before a failure stay in `out`.
Result<void> walk_records(Env& env, fs::HeldRoot& root, const Options& options, WalkRecords& out);
Result<void> walk_records(Env& env, const fs::NativePath& root, const Options& options,
                          WalkRecords& out);

// The ScanItem of item `index` with what the walk gives it: id, type, name,
// relativePath and sourcePath; the rest as a new record has it.
ScanItem walked_item(const ScanTable& table, std::size_t index);

// The whole table as records, and the native path of each item's entry.
ScanResult to_scan_result(const ScanTable& table);
std::vector<fs::NativePath> native_paths(const ScanTable& table);

// scan_folder_table in the system's environment, read as records.
Result<ScanResult> scan_records(const std::string& root, const Options& options);

}  // namespace clarimo::testing
