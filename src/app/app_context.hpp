// What the program's window shows that the build made from web/: the page
// files and the window icon, both static data of the program. Built once at
// start-up by build_app_context and read-only afterwards. The rest of the
// window's configuration (names, version, sizes) is constant and written
// where the window is configured, in src/program.
#pragma once

#include <cstdint>
#include <span>

#include "app/asset_table.hpp"

namespace clarimo {

// The 16 x 16 window icon: rows top to bottom, 4 bytes (R, G, B, A) a pixel,
// every pixel opaque. The bytes are static data of the program and outlive
// every user.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct AppContext {
  AssetTable assets;
  WindowIcon icon;
};

// The page files `assets` with the embedded window icon. Allocates nothing
// and cannot fail.
AppContext build_app_context(AssetTable assets);

}  // namespace clarimo
