// Running another program and collecting what it prints: the folder dialog's
// only way out of the process.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace clarimo::process {

// What a program that ran to its end left: its exit code and its outputs.
struct ProcessOutcome {
  int exit_code = -1;
  std::string standard_output;
  std::string standard_error;
};

// Starts argv[0], found by the system's usual program search, with the rest
// of argv as its arguments and no shell in between. Its standard input is
// closed to it (it reads an empty input); standard output and standard error
// are collected in full until it ends. Waits for it and releases it. Fails
// with the system's error text when the program cannot be started or its
// output cannot be collected, and with a text of its own when it did not end
// with an exit code of its own (a signal ended it, or the caller gave up).
Result<ProcessOutcome> run_process(const std::vector<std::string>& argv);

// How a caller that must stay responsive meanwhile (a window that goes on
// drawing while a dialog program runs) waits for a started program.
class ProcessWait {
 public:
  virtual ~ProcessWait() = default;
  // Called once the program has started, with its process id (POSIX).
  virtual void started(int process_id) = 0;
  // Returns true once at least one of `descriptors` (POSIX file descriptors
  // of the program's output) can be read or has been closed, having done the
  // caller's own work meanwhile; false to give up: the program is then ended
  // and the run fails.
  virtual bool until_readable(std::span<const int> descriptors) = 0;
};

// The same, waiting through `wait` instead of blocking the calling thread.
// On Windows the call blocks as run_process does and `wait` is not used.
Result<ProcessOutcome> run_process(const std::vector<std::string>& argv, ProcessWait& wait);

// The command line of the system's folder chooser: it shows the dialog and
// prints the chosen folder's path on its standard output, nothing when the
// user cancels.
std::vector<std::string> folder_dialog_command();

// The same chooser, attached and modal to the window whose native id is
// `parent` (on X11 the window's XID in decimal) where the system's chooser can
// be; `parent` empty: the plain command above. On Windows the chooser's
// script is fixed and takes no parent.
std::vector<std::string> folder_dialog_command(std::string_view parent);

}  // namespace clarimo::process
