/*
 * Tests options normalisation on what the command's decoder makes of JSON the page might send, so
 * each expectation covers the decoder and the normalisation together. One table checks the mode
 * texts and the length clamp. The other checks the padding width for every kind of numberPadding
 * value.
 */
#include "core/scan_inputs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/options_decoder.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;

// The options as the scan uses them when the page sends these values: the
// command's decoder, then the scan's normalisation.
Options sent_options(std::string case_mode, std::string space_mode, std::string padding_mode,
                     json padding, std::uint32_t max_length) {
  // effectiveNumberPadding is sent as 7 to show that normalisation overwrites it with the computed
  // width.
  const json sent = {
      {"caseMode", case_mode},   {"ignoreHiddenSystem", false},       {"hidePaths", true},
      {"spaceMode", space_mode}, {"numberPaddingMode", padding_mode}, {"numberPadding", padding},
      {"maxLength", max_length}, {"effectiveNumberPadding", 7}};
  const Result<Options> decoded = read_options_argument(sent);
  EXPECT_TRUE(decoded.ok()) << sent.dump() << ": " << decoded.error();
  // A decode failure has already been reported above; default options let the loop go on to the
  // remaining cases.
  return decoded.ok() ? *decoded : Options{};
}

TEST(NormalizeOptionsTest, TextsAndLength) {
  struct Case {
    const char* case_mode;
    const char* space_mode;
    const char* padding_mode;
    std::uint32_t max_length;
    const char* want_case;
    const char* want_space;
    const char* want_mode;
    std::uint32_t want_length;
  } cases[] = {
      {"Upper", "Dash", "Auto", 120, "preserve", "underscore", "manual", 120},
      {"upper", "dash", "auto", 0, "upper", "dash", "auto", 12},
      {"lower", "titleCompact", "manual", 12, "lower", "titleCompact", "manual", 12},
      {"preserve", "underscore", "", 241, "preserve", "underscore", "manual", 240},
      {"", "", "x", 4294967295u, "preserve", "underscore", "manual", 240},
      {"LOWER", "title", "manual", 240, "preserve", "underscore", "manual", 240},
  };
  // "Upper", "Dash" and "Auto" fall back to preserve, underscore and manual, since only the exact
  // lower-case names count; any padding mode other than auto, even empty, becomes manual. Lengths
  // 0, 241 and 4294967295 become 12, 240 and 240.
  for (const auto& c : cases) {
    const Options o =
        normalize_options(sent_options(c.case_mode, c.space_mode, c.padding_mode, 3, c.max_length));
    EXPECT_EQ(mode_text(o.caseMode), c.want_case) << c.case_mode;
    EXPECT_EQ(mode_text(o.spaceMode), c.want_space) << c.space_mode;
    EXPECT_EQ(mode_text(o.numberPaddingMode), c.want_mode) << c.padding_mode;
    EXPECT_EQ(o.maxLength, c.want_length) << c.max_length;
    EXPECT_TRUE(o.hidePaths);
  }
}

TEST(NormalizeOptionsTest, PaddingWidths) {
  struct Case {
    const char* mode;
    json sent;
    std::uint32_t width;
  } cases[] = {
      {"auto", 5, 1},
      {"auto", "x", 1},
      {"manual", 0, 1},
      {"manual", 1, 1},
      {"manual", 3, 3},
      {"manual", 12, 12},
      {"manual", 99, 12},
      {"manual", "4", 4},
      {"manual", "+4", 4},
      {"manual", "003", 3},
      {"manual", "auto", 1},
      {"manual", "x", 2},
      {"manual", "", 2},
      {"manual", "+", 2},
      {"manual", "-", 2},
      {"manual", "-3", 2},
      {"manual", "++3", 2},
      {"manual", " 3", 2},
      {"manual", "3.0", 2},
      {"manual", "4294967295", 12},
      {"manual", "4294967296", 2},
      {"manual", "0", 1},
      {"manual", -1, 2},
      {"manual", 3.0, 2},
      {"manual", nullptr, 2},
      {"manual", true, 2},
      {"manual", json::array({3}), 2},
      {"manual", json::object({{"n", 3}}), 2},
      {"manual", 4294967299ull, 3},
      {"manual", 4294967296ull, 1},
      {"manual", 18446744073709551615ull, 12},
  };
  // In mode auto the width is 1 whatever is sent. In manual, unreadable values give 2; these
  // include negatives, fractions, non-digit text, null, true, arrays, objects and text past
  // 4294967295. Unsigned numbers past 32 bits are taken by their low 32 bits, so 4294967299 gives
  // 3, and 4294967296 gives 0 and then 1.
  for (const auto& c : cases) {
    const Options o =
        normalize_options(sent_options("preserve", "underscore", c.mode, c.sent, 120));
    EXPECT_EQ(o.effectiveNumberPadding, c.width) << c.mode << " " << c.sent.dump();
    EXPECT_EQ(o.numberPadding, c.width) << c.mode << " " << c.sent.dump();
  }
}

}  // namespace
}  // namespace clarimo
