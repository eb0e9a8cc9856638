// The desktop host on GTK 3 and WebKitGTK: one window whose web view shows
// the page files under app://main/ and reaches the program only through
// the command handler. The only code of the program that knows GTK or WebKit
// lives under src/shell/; it takes what it shows as the plain values below.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/invocation.hpp"
#include "core/records.hpp"

namespace clarimo {

// One page file as the view receives it.
struct PageFile {
  std::string content_type;
  std::vector<std::uint8_t> bytes;
};

// Answers a request under app://main/ by its path alone (the part after the
// host, query and fragment included); nothing when not even the index page
// can be served. Called on the thread that runs the host.
using PageFiles = std::function<std::optional<PageFile>(std::string_view path)>;

struct HostConfig {
  std::string identifier;    // the program's name for the desktop
  std::string product_name;  // the application name for the desktop
  // The one window: its page (relative to app://main/), title and content
  // sizes in logical pixels; the initial size is clamped to the monitor's
  // work area.
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // The window icon: rows top to bottom, 4 bytes (R, G, B, A) a pixel. The
  // bytes are borrowed and must outlive the host; empty: no icon.
  int icon_width = 0;
  int icon_height = 0;
  std::span<const std::uint8_t> icon_rgba;
  // Whether the page gets the script object (with `invoke`) of the bridge.
  bool page_object = false;
  // How the program names itself to a WebDriver session.
  std::string automation_name;
  std::uint64_t version_major = 0;
  std::uint64_t version_minor = 0;
  std::uint64_t version_patch = 0;
  PageFiles pages;
};

struct HostOptions {
  // Lets WebKitWebDriver control the view (test host only).
  bool automation = false;
};

// Opens the display, shows the configured window on its page and runs the
// event loop until the window is closed or SIGTERM arrives.
// Fails, with the reason as text, when the page has the bridge's object and
// the page extension is not beside the program, or when no display can be
// opened; in either case no web view object was created.
Result<void> run_host(HostConfig config, CommandHandler handler, const HostOptions& options);

}  // namespace clarimo
