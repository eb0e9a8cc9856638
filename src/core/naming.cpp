#include "core/naming.hpp"

#include <array>
#include <string>

#include "core/naming_roads.hpp"
#include "core/stem.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

constexpr std::string_view kFallbackStem = "archivo";

// The names Windows reserves for devices whatever the extension; only these
// 22 (COM0, LPT0 and longer names are ordinary).
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Compared without a copy: the fast road allocates nothing beyond the result.
bool is_device_name(std::string_view stem) {
  for (std::string_view device : kDeviceNames) {
    if (stem.size() != device.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < stem.size() && same; ++i) {
      same = text::ascii_upper(stem[i]) == device[i];
    }
    if (same) return true;
  }
  return false;
}

// The extension keeps only ASCII letters, digits, "_" and "-", in lower case,
// whatever caseMode says.
std::string clean_extension(std::string_view extension) {
  const std::u32string folded = fold_accents(text::decode_utf8(extension));
  std::size_t start = 0;
  while (start < folded.size() && folded[start] == U'.') ++start;
  std::string out;
  for (std::size_t i = start; i < folded.size(); ++i) {
    const char32_t c = folded[i];
    if (!text::is_ascii_alnum(c) && c != U'_' && c != U'-') continue;
    out.push_back(static_cast<char>(text::ascii_lower(c)));
  }
  return out;
}

}  // namespace

NameParts split_name(std::string_view name, bool is_folder) {
  if (is_folder) return {std::string(name), {}};
  // "." is one byte in UTF-8 and never part of a longer sequence, so the
  // search may run on the bytes.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

void naming_roads::finish_suggested_name(std::string_view extension, bool is_folder,
                                         std::uint32_t max_length, SuggestedName& result) {
  std::string& name = result.name;
  if (name.empty()) name = kFallbackStem;
  // Stem and extension are ASCII by now, so bytes count characters.
  const std::size_t dotted = extension.empty() ? 0 : extension.size() + 1;
  const std::size_t limit = max_length;
  result.lengthTrimmed = false;
  if (name.size() + dotted > limit) {
    result.lengthTrimmed = true;
    name.resize(limit > dotted ? limit - dotted : 1);
  }
  if (is_device_name(name)) name += is_folder ? "_folder" : "_file";
  if (!extension.empty()) {
    name.push_back('.');
    name += extension;
  }
}

SuggestedName naming_roads::suggest_name_general(std::string_view name, bool is_folder,
                                                 const Options& options) {
  const NameParts parts = split_name(name, is_folder);
  SuggestedName result;
  result.name = normalize_stem_general(parts.stem, options);
  const std::string extension = is_folder ? std::string() : clean_extension(parts.extension);
  finish_suggested_name(extension, is_folder, options.maxLength, result);
  return result;
}

SuggestedName suggest_name(std::string_view name, bool is_folder, const Options& options) {
  SuggestedName result;
  if (naming_roads::suggest_name_fast(name, is_folder, options, result)) return result;
  return naming_roads::suggest_name_general(name, is_folder, options);
}

}  // namespace clarimo
