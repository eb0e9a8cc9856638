#include "program/program.hpp"

#include <iostream>

#include "app/dispatch.hpp"
#include "app/startup.hpp"
#include "shell/host.hpp"

namespace clarimo {
namespace {

// The one place that says what the window is: its names, the page it opens,
// its sizes in logical pixels, and the version WebKit reports to a WebDriver
// session, which the build passes from the project's version (as it does to
// the Windows resources). The page files and the icon come from the build's
// table; the page files are answered from a copy of it, which shares its
// static data.
HostConfig host_config(const AppContext& context) {
  return HostConfig{
      .identifier = "com.velmorastudio.clarimo",
      .product_name = "Clarimo",
      .page = "index.html",
      .title = "Clarimo",
      .width = 1600,
      .height = 1200,
      .min_width = 960,
      .min_height = 680,
      .icon_width = context.icon.width,
      .icon_height = context.icon.height,
      .icon_rgba = context.icon.rgba,
      .page_object = true,
      .automation_name = "Clarimo",
      .version_major = CLARIMO_VERSION_MAJOR,
      .version_minor = CLARIMO_VERSION_MINOR,
      .version_patch = CLARIMO_VERSION_PATCH,
      .pages = [assets = context.assets](std::string_view path) -> std::optional<PageFile> {
        auto file = serve_request(assets, path);
        if (!file) return std::nullopt;
        return PageFile{std::string(file->content_type), std::move(file->bytes)};
      },
  };
}

}  // namespace

int start_up(const StartupOptions& options) {
  // The page reaches the back end through this one handler and nothing else.
  return start_up(options, [](Invocation invocation) {
    return dispatch_command(Env::system(), std::move(invocation));
  });
}

int start_up(const StartupOptions& options, CommandHandler handler) {
  auto context = build_app_context_on_startup_thread();
  if (!context.ok()) {
    std::cerr << context.error() << "\n";
    return 101;
  }
  HostOptions host_options;
  host_options.automation = options.automation;
  auto ran = run_host(host_config(*context), std::move(handler), host_options);
  if (!ran.ok()) {
    std::cerr << "error while running Clarimo: " << ran.error() << "\n";
    return 101;
  }
  return 0;
}

}  // namespace clarimo
