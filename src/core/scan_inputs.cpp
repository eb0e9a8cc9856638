#include "core/scan_inputs.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/text.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;

// Digits with at most one leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_padding_text(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The padding width that `numberPadding` asks for in mode "manual", before
// the cap.
std::uint32_t requested_padding(const json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    return n < 0 ? 2 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "auto") return 1;
    return parse_padding_text(s).value_or(2);
  }
  return 2;
}

}  // namespace

Result<ScanRoot> resolve_scan_root(const std::string& root) {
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
  std::optional<fs::NativePath> canonical = fs::canonical_folder(fs::from_utf8(path));
  if (!canonical) return Result<ScanRoot>::failure(std::string(kNotAFolderMessage));
  ScanRoot resolved;
  resolved.text = fs::to_utf8(*canonical);
  resolved.native = std::move(*canonical);
  return resolved;
}

Options normalize_options(Options o) {
  if (o.caseMode != "preserve" && o.caseMode != "upper" && o.caseMode != "lower")
    o.caseMode = "preserve";
  if (o.spaceMode != "dash" && o.spaceMode != "underscore" && o.spaceMode != "titleCompact")
    o.spaceMode = "underscore";
  if (o.numberPaddingMode != "auto") o.numberPaddingMode = "manual";
  std::uint32_t width = 1;
  if (o.numberPaddingMode == "manual") {
    const std::uint32_t requested = requested_padding(o.numberPadding);
    width = requested == 0 ? 1 : std::min<std::uint32_t>(requested, 12);
  }
  o.numberPadding = width;
  o.effectiveNumberPadding = width;
  o.maxLength = std::clamp<std::uint32_t>(o.maxLength, 12, 240);
  return o;
}

}  // namespace clarimo
