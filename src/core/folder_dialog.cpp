/*
 * Runs the chooser command through the environment and turns its outcome into a selection.
 */
#include "core/folder_dialog.hpp"

#include "platform/process.hpp"
#include "platform/text.hpp"

namespace clarimo {

FolderSelection select_folder(Env& env, const CallerWindow& window) {
  const Result<process::ProcessOutcome> outcome =
      env.run_process(process::folder_dialog_command(window.native_id), window.wait);
  // A failed start or nonzero exit discards any printed output.
  if (!outcome.ok() || outcome->exit_code != 0) return {};
  return {text::trim(outcome->standard_output)};
}

}  // namespace clarimo
