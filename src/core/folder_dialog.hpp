// select_folder: the system's folder chooser. Never fails: a cancelled or
// failed dialog gives an empty root.
#pragma once

#include "core/records.hpp"

namespace clarimo {

FolderSelection select_folder();

}  // namespace clarimo
