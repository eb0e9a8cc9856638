#include "core/scan_inputs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace clarimo {
namespace {

using json = nlohmann::json;

Options sent_options(std::string case_mode, std::string space_mode, std::string padding_mode,
                     json padding, std::uint32_t max_length) {
  Options o;
  o.caseMode = std::move(case_mode);
  o.spaceMode = std::move(space_mode);
  o.numberPaddingMode = std::move(padding_mode);
  o.numberPadding = std::move(padding);
  o.maxLength = max_length;
  o.effectiveNumberPadding = 7;
  o.hidePaths = true;
  return o;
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
  for (const auto& c : cases) {
    const Options o =
        normalize_options(sent_options(c.case_mode, c.space_mode, c.padding_mode, 3, c.max_length));
    EXPECT_EQ(o.caseMode, c.want_case) << c.case_mode;
    EXPECT_EQ(o.spaceMode, c.want_space) << c.space_mode;
    EXPECT_EQ(o.numberPaddingMode, c.want_mode) << c.padding_mode;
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
  for (const auto& c : cases) {
    const Options o =
        normalize_options(sent_options("preserve", "underscore", c.mode, c.sent, 120));
    EXPECT_EQ(o.effectiveNumberPadding, c.width) << c.mode << " " << c.sent.dump();
    EXPECT_EQ(o.numberPadding, json(c.width)) << c.mode << " " << c.sent.dump();
    EXPECT_TRUE(o.numberPadding.is_number_unsigned());
  }
}

}  // namespace
}  // namespace clarimo
