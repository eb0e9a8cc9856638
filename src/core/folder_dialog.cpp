#include "core/folder_dialog.hpp"

#include "platform/process.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

FolderSelection selection_from(const Result<process::ProcessOutcome>& outcome) {
  if (!outcome.ok() || outcome->exit_code != 0) return {};
  return {text::trim(outcome->standard_output)};
}

}  // namespace

FolderSelection select_folder_with(const std::vector<std::string>& command) {
  return selection_from(process::run_process(command));
}

FolderSelection select_folder_with(const std::vector<std::string>& command,
                                   process::ProcessWait& wait) {
  return selection_from(process::run_process(command, wait));
}

FolderSelection select_folder() { return select_folder_with(process::folder_dialog_command()); }

FolderSelection select_folder(const CallerWindow& window) {
  const auto command = process::folder_dialog_command(window.native_id);
  if (window.wait) return select_folder_with(command, *window.wait);
  return select_folder_with(command);
}

}  // namespace clarimo
