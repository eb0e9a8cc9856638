// scan_folder: the analysis of one folder. Checks and canonicalises the root,
// normalises the options, walks the folder, proposes a name for every admitted
// entry, numbers clashes, rebuilds relative paths, warns about targets held by
// entries the scan does not list, and counts.
#pragma once

#include <string>

#include "core/records.hpp"

namespace clarimo {

// The ScanResult, or one of the root-check messages, or the system's error
// text for a folder that could not be listed. Changes nothing on disk.
Result<ScanResult> scan_folder(const std::string& root, const Options& options);

}  // namespace clarimo
