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

// The scan as apply_changes needs it: the result, the root and, at the index
// of each item, the native path of its entry as the walk found it. The item
// texts cannot always reach their entry (a name that is not valid UTF-8
// shows U+FFFD); the native path always can.
struct NativeScan {
  ScanResult result;
  std::vector<fs::NativePath> native_paths;
  fs::NativePath native_root;  // the canonical root as the system names it
};
Result<NativeScan> scan_folder_native(const std::string& root, const Options& options);

// The scan in its compact form, as the command's reply is written from it
// (write_scan_table). Same errors as scan_folder.
Result<ScanTable> scan_folder_table(const std::string& root, const Options& options);

}  // namespace clarimo
