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
#include "testing/core/fuzz_name_case.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& fast, const std::string& general) {
  std::fprintf(stderr, "roads differ on the %s: fast \"%s\", general \"%s\"\n", what, fast.c_str(),
               general.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  clarimo::testing::FuzzNameCase input;
  if (!clarimo::testing::read_fuzz_name_case(data, size, input)) return 0;
  const clarimo::Options& options = input.options;
  const bool is_folder = input.is_folder;
  const std::string_view name = input.name;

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
