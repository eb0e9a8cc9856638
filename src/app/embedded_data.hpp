// The data that the build generates from web/ (tools/embed_assets.cpp writes
// its definitions into the build tree): the stored page files, sorted by key,
// and the 16 x 16 window icon decoded from favicon.ico.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/asset_table.hpp"

namespace clarimo::embedded {

extern const StoredAsset kAssets[];
extern const std::size_t kAssetCount;

// Rows top to bottom, 4 bytes (R, G, B, A) a pixel.
inline constexpr int kWindowIconSize = 16;
extern const std::uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

}  // namespace clarimo::embedded
