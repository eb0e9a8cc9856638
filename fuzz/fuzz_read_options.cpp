// Any bytes as an `options` argument: decoding must never throw or crash, and
// a decoded record must write back as a JSON object with exactly the ten keys
// in their declared order. Aborts on the first broken promise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json_writer.hpp"
#include "core/options_decoder.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "broken promise: %s (%s)\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  const clarimo::Result<clarimo::Options> decoded = clarimo::read_options_argument(value);
  if (!decoded.ok()) {
    if (decoded.error().empty()) fail("empty error text", "");
    return 0;
  }
  std::string written;
  clarimo::write_options(written, *decoded);
  // ordered_json keeps the keys in the order they were written.
  const nlohmann::ordered_json back = nlohmann::ordered_json::parse(written, nullptr, false);
  if (back.is_discarded() || !back.is_object()) fail("not a JSON object", written);
  static const char* const kKeys[] = {"caseMode",          "ignoreHiddenSystem",
                                      "filesOnly",         "ignoreSubfolders",
                                      "hidePaths",         "spaceMode",
                                      "numberPaddingMode", "numberPadding",
                                      "maxLength",         "effectiveNumberPadding"};
  if (back.size() != std::size(kKeys)) fail("wrong number of keys", written);
  std::size_t i = 0;
  for (const auto& item : back.items()) {
    if (item.key() != kKeys[i++]) fail("keys out of order", written);
  }
  return 0;
}
