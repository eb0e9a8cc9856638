// The configuration built into the program: identity, version, the one
// window and its sizes, the page files and the window icon. Built once at
// start-up by build_app_context and read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_table.hpp"
#include "core/records.hpp"

namespace clarimo {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  bool operator==(const SemanticVersion&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (numbers without leading zeros);
// nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The one window. Sizes are those of the content area in logical pixels;
// the host clamps the initial size to the monitor's work area.
struct MainWindowConfig {
  std::string label;
  std::string page;  // relative to the page files' root
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::optional<int> max_width;  // unset: no maximum
  std::optional<int> max_height;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<MainWindowConfig> windows;  // exactly one
  std::vector<std::string> bundle_icons;  // build-time files, not used at run time
  // The host injects its script object (with `invoke`) into the app's pages.
  bool global_page_object = false;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The 16 x 16 window icon: rows top to bottom, 4 bytes (R, G, B, A) a pixel,
// every pixel opaque. The bytes are static data of the program and outlive
// every user.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct AppContext {
  AppConfig config;
  AssetTable assets;
  WindowIcon icon;
  PackageInfo package;
};

inline constexpr std::string_view kProductName = "Clarimo";

// Assembles the constant configuration around the page files `main` built.
// Reads nothing outside the program; fails only if memory runs out (then the
// failure text says so).
Result<AppContext> build_app_context(AssetTable assets);

}  // namespace clarimo
