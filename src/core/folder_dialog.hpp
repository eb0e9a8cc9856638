// select_folder: the system's folder chooser. Never fails: a cancelled or
// failed dialog gives an empty root.
#pragma once

#include "core/env.hpp"
#include "core/invocation.hpp"
#include "core/records.hpp"

namespace clarimo {

// Runs the system's chooser (process::folder_dialog_command), attached and
// modal to `window` where it has a native id, through `env`'s run_process,
// waiting through the window's wait when it has one, and returns the chosen
// path: the program's standard output, decoded as UTF-8 (invalid sequences
// replaced) and trimmed of white space at both ends, when it ends with exit
// code 0; "" when it cannot be started, fails, or ends with any other code.
// Standard error is ignored.
FolderSelection select_folder(Env& env, const CallerWindow& window);

}  // namespace clarimo
