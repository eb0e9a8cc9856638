#include "app/program.hpp"

#include <iostream>

#include "app/dispatch.hpp"
#include "app/startup.hpp"
#include "shell/host.hpp"

namespace clarimo {

int start_up(const StartupOptions& options) {
  // The page reaches the back end through this one handler and nothing else.
  const CommandHandler handler = dispatch_command;

  auto context = build_app_context_on_startup_thread();
  if (!context.ok()) {
    std::cerr << context.error() << "\n";
    return 101;
  }
  HostOptions host_options;
  host_options.automation = options.automation;
  auto ran = run_host(std::move(*context), handler, host_options);
  if (!ran.ok()) {
    std::cerr << "error while running Clarimo: " << ran.error() << "\n";
    return 101;
  }
  return 0;
}

}  // namespace clarimo
