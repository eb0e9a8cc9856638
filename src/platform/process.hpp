// Running another program and collecting what it prints: the folder dialog's
// only way out of the process.
#pragma once

#include <string>
#include <vector>

namespace clarimo::process {

struct ProcessOutcome {
  // False when the program could not be started, its output could not be
  // collected, or it did not end with an exit code of its own (a signal).
  bool ran = false;
  int exit_code = -1;
  std::string standard_output;
  std::string standard_error;
};

// Starts argv[0], found by the system's usual program search, with the rest
// of argv as its arguments and no shell in between. Its standard input is
// closed to it (it reads an empty input); standard output and standard error
// are collected in full until it ends. Waits for it and releases it.
ProcessOutcome run_process(const std::vector<std::string>& argv);

// The command line of the system's folder chooser: it shows the dialog and
// prints the chosen folder's path on its standard output, nothing when the
// user cancels.
std::vector<std::string> folder_dialog_command();

}  // namespace clarimo::process
