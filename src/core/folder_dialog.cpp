#include "core/folder_dialog.hpp"

#include "platform/process.hpp"
#include "platform/text.hpp"

namespace clarimo {

FolderSelection select_folder_with(const std::vector<std::string>& command) {
  const process::ProcessOutcome outcome = process::run_process(command);
  if (!outcome.ran || outcome.exit_code != 0) return {};
  return {text::trim(outcome.standard_output)};
}

FolderSelection select_folder() { return select_folder_with(process::folder_dialog_command()); }

}  // namespace clarimo
