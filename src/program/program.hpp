// The program's start-up sequence, shared by the program and its test host:
// the one place that puts the desktop host and the back end together.
#pragma once

#include "core/invocation.hpp"

namespace clarimo {

struct StartupOptions {
  bool automation = false;  // only the test host sets it: WebDriver may drive the view
};

// Builds the configuration on the start-up thread, registers dispatch_command
// as the one command handler and runs the window's event loop. Returns the
// process's exit code: 0 after a normal end (window closed, SIGTERM), 101
// after a start-up failure, whose message is already on standard error.
int start_up(const StartupOptions& options);

// The same with `handler` in the place of dispatch_command (the test host
// wraps the dispatcher).
int start_up(const StartupOptions& options, CommandHandler handler);

}  // namespace clarimo
