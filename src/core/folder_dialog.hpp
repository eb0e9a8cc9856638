// select_folder: the system's folder chooser. Never fails: a cancelled or
// failed dialog gives an empty root.
#pragma once

#include <string>
#include <vector>

#include "core/invocation.hpp"
#include "core/records.hpp"

namespace clarimo {

// Runs the system's folder chooser and returns the chosen path.
FolderSelection select_folder();

// The same with the dialog attached and modal to `window`, waiting through
// its wait when it has one.
FolderSelection select_folder(const CallerWindow& window);

// The same with the chooser's command line given: the program's standard
// output, decoded as UTF-8 (invalid sequences replaced) and trimmed of white
// space at both ends, when it ends with exit code 0; "" when it cannot be
// started, fails, or ends with any other code. Standard error is ignored.
FolderSelection select_folder_with(const std::vector<std::string>& command);
FolderSelection select_folder_with(const std::vector<std::string>& command,
                                   process::ProcessWait& wait);

}  // namespace clarimo
