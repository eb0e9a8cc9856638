// The desktop host on GTK 3 and WebKitGTK: one window whose web view shows
// the embedded page under app://main/ and reaches the program only through
// the command handler. The only code of the program that knows GTK or WebKit
// lives under src/shell/.
#pragma once

#include <functional>

#include "app/app_context.hpp"
#include "app/dispatch.hpp"
#include "core/records.hpp"

namespace clarimo {

// Takes one call of the page; returns false when the name is not its own
// (the bridge then answers "Command {} not found").
using CommandHandler = std::function<bool(Invocation)>;

struct HostOptions {
  // Lets WebKitWebDriver control the view (test host only).
  bool automation = false;
};

// Opens the display, shows the configured window on the index page and runs
// the event loop until the window is closed or SIGTERM arrives.
// Fails, with the reason as text, when no display can be opened; in that case
// no web view object was created.
Result<void> run_host(AppContext context, CommandHandler handler, const HostOptions& options);

}  // namespace clarimo
