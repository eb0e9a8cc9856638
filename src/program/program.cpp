#include "program/program.hpp"

#include <iostream>

#include "app/dispatch.hpp"
#include "app/startup.hpp"
#include "shell/host.hpp"

namespace clarimo {
namespace {

// What the window shows, from the program's configuration. The page files
// are answered from a copy of the table, which shares its static data.
HostConfig host_config(const AppContext& context) {
  const MainWindowConfig& window = context.config.windows.front();
  HostConfig host;
  host.identifier = context.config.identifier;
  host.product_name = context.config.product_name;
  host.page = window.page;
  host.title = window.title;
  host.width = window.width;
  host.height = window.height;
  host.min_width = window.min_width;
  host.min_height = window.min_height;
  host.icon_width = context.icon.width;
  host.icon_height = context.icon.height;
  host.icon_rgba = context.icon.rgba;
  host.page_object = context.config.global_page_object;
  host.automation_name = context.package.name;
  host.version_major = context.package.version.major;
  host.version_minor = context.package.version.minor;
  host.version_patch = context.package.version.patch;
  host.pages = [assets = context.assets](std::string_view path) -> std::optional<PageFile> {
    auto file = serve_request(assets, path);
    if (!file) return std::nullopt;
    return PageFile{std::string(file->content_type), std::move(file->bytes)};
  };
  return host;
}

}  // namespace

int start_up(const StartupOptions& options) {
  // The page reaches the back end through this one handler and nothing else.
  return start_up(options, dispatch_command);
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
