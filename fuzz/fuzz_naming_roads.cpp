// Any bytes as a name, under any normalised options: wherever the fast road of
// the naming rules answers, its name, flag and stem must be the general
// road's. Aborts on the first difference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/naming_roads.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& fast, const std::string& general) {
  std::fprintf(stderr, "roads differ on the %s: fast \"%s\", general \"%s\"\n", what, fast.c_str(),
               general.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Three bytes choose the options, the rest is the name.
  if (size < 3) return 0;
  static const clarimo::CaseMode kCaseModes[] = {
      clarimo::CaseMode::kPreserve, clarimo::CaseMode::kUpper, clarimo::CaseMode::kLower};
  static const clarimo::SpaceMode kSpaceModes[] = {clarimo::SpaceMode::kUnderscore,
                                                   clarimo::SpaceMode::kDash,
                                                   clarimo::SpaceMode::kTitleCompact};
  clarimo::Options options;
  options.caseMode = kCaseModes[data[0] % 3];
  options.spaceMode = kSpaceModes[(data[0] / 3) % 3];
  const bool is_folder = (data[0] / 9) % 2 == 1;
  options.effectiveNumberPadding = 1 + data[1] % 12;
  options.maxLength = 12 + data[2] % 229;
  const std::string_view name(reinterpret_cast<const char*>(data + 3), size - 3);

  namespace roads = clarimo::naming_roads;
  clarimo::SuggestedName fast;
  if (roads::suggest_name_fast(name, is_folder, options, fast)) {
    const clarimo::SuggestedName general = roads::suggest_name_general(name, is_folder, options);
    if (fast.name != general.name) fail("name", fast.name, general.name);
    if (fast.lengthTrimmed != general.lengthTrimmed) fail("length flag", fast.name, general.name);
  }
  std::string stem;
  if (roads::append_normalized_stem_fast(name, options, 0, stem)) {
    const std::string general = roads::normalize_stem_general(name, options);
    if (stem != general) fail("stem", stem, general);
  }
  return 0;
}
