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
#include "testing/core/fuzz_name_case.hpp"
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
  clarimo::testing::FuzzNameCase input;
  if (!clarimo::testing::read_fuzz_name_case(data, size, input)) return 0;
  const clarimo::Options& options = input.options;
  const bool is_folder = input.is_folder;
  const std::string_view name = input.name;
  check(clarimo::suggest_name(name, is_folder, options), is_folder, options.maxLength);
  return 0;
}
