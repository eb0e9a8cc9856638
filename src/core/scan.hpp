// scan_folder: the analysis of one folder. Checks and canonicalises the root,
// normalises the options, walks the folder, proposes a name for every admitted
// entry, numbers clashes, rebuilds relative paths, warns about targets held by
// entries the scan does not list, and counts.
#pragma once

#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/scan_table.hpp"
#include "platform/fs.hpp"

namespace clarimo {

// The ScanResult, or one of the root-check messages, or the system's error
// text for a folder that could not be listed. Changes nothing on disk.
Result<ScanResult> scan_folder(const std::string& root, const Options& options);

// The scan in its compact form, as the command's reply is written from it
// (write_scan_table) and as apply_changes works from it. The table holds the
// root it listed open (ScanTable::held_root) until it goes. Same errors as
// scan_folder.
Result<ScanTable> scan_folder_table(const std::string& root, const Options& options);

}  // namespace clarimo
