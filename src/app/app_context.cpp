/*
 * Pairs the given page-file table with the embedded window icon, whose sides are both
 * kWindowIconSize.
 */
#include "app/app_context.hpp"

#include "app/embedded_data.hpp"

namespace clarimo {

AppContext build_app_context(AssetTable assets) {
  return AppContext{assets,
                    {embedded::kWindowIconSize, embedded::kWindowIconSize,
                     std::span<const std::uint8_t>(embedded::kWindowIconRgba)}};
}

}  // namespace clarimo
