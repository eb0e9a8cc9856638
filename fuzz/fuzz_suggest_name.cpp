// Any bytes as a name, under any normalised options: the proposed name must
// still be made of the name characters, keep a stem, and stay within
// maxLength unless its extension alone is too long or a device suffix was
// added. Aborts on the first broken promise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/naming.hpp"
#include "testing/core/naming_promises.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "broken promise: %s (proposed \"%s\")\n", what, name.c_str());
  std::abort();
}

void check(const clarimo::SuggestedName& got, bool is_folder, std::uint32_t max_length) {
  const std::string broken = clarimo::naming_promises::broken_promise(got, is_folder, max_length);
  if (!broken.empty()) fail(broken.c_str(), got.name);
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
  check(clarimo::suggest_name(name, is_folder, options), is_folder, options.maxLength);
  return 0;
}
