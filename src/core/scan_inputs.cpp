/*
 * Prepares a scan's two inputs: the root text, checked step by step and resolved through the
 * environment to a canonical folder in both native and text form; and the options, with padding
 * width and maximum length brought into range.
 */
#include "core/scan_inputs.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/text.hpp"

namespace clarimo {

Result<ScanRoot> resolve_scan_root(Env& env, const std::string& root) {
  std::string path = text::trim(root);
  if (path.empty()) return Result<ScanRoot>::failure(std::string(kEmptyRootMessage));
  if (path.find("://") != std::string::npos) {
    if (!path.starts_with("file://")) return Result<ScanRoot>::failure(std::string(kUrlMessage));
    // The decoded octets go to the system as they are: where names are
    // bytes, an escape that is not UTF-8 still names its entry.
    path = text::percent_decode(std::string_view(path).substr(7));
  }
  if (!fs::is_absolute_path_text(path))
    return Result<ScanRoot>::failure(std::string(kNotAbsoluteMessage));
  std::optional<fs::NativePath> canonical = env.canonical_folder(fs::from_utf8(path));
  if (!canonical) return Result<ScanRoot>::failure(std::string(kNotAFolderMessage));
  ScanRoot resolved;
  resolved.text = fs::to_utf8(*canonical);
  resolved.native = std::move(*canonical);
  return resolved;
}

Options normalize_options(Options o) {
  std::uint32_t width = 1;
  if (o.numberPaddingMode == NumberPaddingMode::kManual)
    width = o.numberPadding == 0 ? 1 : std::min<std::uint32_t>(o.numberPadding, 12);
  o.numberPadding = width;
  o.effectiveNumberPadding = width;
  o.maxLength = std::clamp<std::uint32_t>(o.maxLength, 12, 240);
  return o;
}

}  // namespace clarimo
