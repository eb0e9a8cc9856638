// scan_folder: the analysis of one folder. Checks and canonicalises the root,
// normalises the options, walks the folder, proposes a name for every admitted
// entry, numbers clashes, rebuilds relative paths, warns about targets held by
// entries the scan does not list, and counts.
#pragma once

#include <string>
#include <vector>

#include "core/env.hpp"
#include "core/records.hpp"
#include "core/scan_table.hpp"
#include "platform/fs.hpp"

namespace clarimo {

// The scan in its compact form, as the command's reply is written from it
// (write_scan_table) and as apply_changes works from it. The table holds the
// root it listed open (ScanTable::held_root) until it goes. Fails with one
// of the root-check messages (scan_inputs.hpp) or the system's error text
// for a folder that could not be listed. Changes nothing on disk. Reaches
// the system through `env` only: the root's canonical path and the listings.
Result<ScanTable> scan_folder_table(Env& env, const std::string& root, const Options& options);

}  // namespace clarimo
