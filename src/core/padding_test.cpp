/*
 * Tests the padding functions layer by layer, from whole texts down to date parts, with tables of
 * cases. Text cases that suit the stem also run through both stem roads, so a stem that pads
 * differently fails here too.
 */
#include "core/padding.hpp"

#include <gtest/gtest.h>

#include "core/naming_roads.hpp"
#include "core/stem.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

// Cases are written as UTF-8 bytes; the text is decoded to scalar values, padded and encoded back.
std::string pad(std::string_view utf8, std::uint32_t width) {
  return text::encode_utf8(pad_digit_runs(text::decode_utf8(utf8), width));
}

// A text of ASCII letters and digits with "_" only inside goes through stem
// normalisation (underscore, preserve) changed by the padding alone: the same
// case through both roads of the stem.
void expect_through_stem(const std::string& text, std::uint32_t width,
                         const std::string& expected) {
  // Texts outside that form return without a check, so a case with spaces or non-ASCII characters
  // is tested by pad alone.
  if (text.empty() || text.front() == '_' || text.back() == '_') return;
  for (char c : text) {
    if (!text::is_ascii_alnum(c) && c != '_') return;
  }
  Options options;
  // The width goes in effectiveNumberPadding; every other field keeps its default-constructed
  // value.
  options.effectiveNumberPadding = width;
  EXPECT_EQ(normalize_stem(text, options), expected) << "stem " << text << " at width " << width;
  // Both roads must give the very text that pad_digit_runs gives.
  EXPECT_EQ(naming_roads::normalize_stem_general(text, options), expected)
      << "stem " << text << " at width " << width << " (general road)";
}

// Traced: "a1b22c333" at width 2 pads only "1". "29022023" is no date (2023 has no 29 February,
// and 2902 is out of range), so it gets two zeros to reach width 10, while "29022024" keeps its
// eight digits.
TEST(PadDigitRuns, WorkedExamples) {
  struct Case {
    std::string text;
    std::uint32_t width;
    std::string expected;
  } cases[] = {
      {"clip_7_take12", 3, "clip_007_take012"},
      {"a1b22c333", 2, "a01b22c333"},
      {"v2a10", 3, "v002a010"},
      {"0", 2, "00"},
      {"5", 4, "0005"},
      {"007", 2, "007"},
      {"x9y", 1, "x9y"},
      {"x9y", 0, "x9y"},
      {"20240131", 10, "20240131"},
      {"31012024", 10, "31012024"},
      {"01012000", 12, "01012000"},
      {"29022024", 10, "29022024"},
      {"29022000", 10, "29022000"},
      {"29022023", 10, "0029022023"},
      {"29021900", 10, "0029021900"},
      {"19000228", 12, "19000228"},
      {"19000229", 12, "000019000229"},
      {"21991231", 12, "21991231"},
      {"22000101", 12, "000022000101"},
      {"20241331", 10, "0020241331"},
      {"12345678", 10, "0012345678"},
      {"202401311", 12, "000202401311"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pad(c.text, c.width), c.expected) << c.text << " at width " << c.width;
    expect_through_stem(c.text, c.width, c.expected);
  }
}

// "00000000" at width 11 gets three zeros, because year 0000 is out of range either way.
// "x20240131y12345678" at width 9 keeps the date and pads only the second run.
TEST(PadDigitRuns, EdgeCases) {
  struct Case {
    std::string text;
    std::uint32_t width;
    std::string expected;
  } cases[] = {
      {"", 0, ""},
      {"", 5, ""},
      {"no digits here", 7, "no digits here"},
      {"123456", 8, "00123456"},  // only digits: one run
      {"1a2", 3, "001a002"},      // a letter ends a run
      {"1\xEF\xBC\x92"
       "3",
       2,
       "01\xEF\xBC\x92"
       "03"},                            // full-width 2 is no digit
      {"12\xC3\xA9", 3, "012\xC3\xA9"},  // non-ASCII copied unchanged
      {"123", 3, "123"},                 // as long as the width
      {"12", 3, "012"},                  // one shorter: one zero
      {"12345678", 8, "12345678"},       // widths up to 8 never pad eight digits
      {"20240230", 9, "020240230"},      // no 30 February either way
      {"31042024", 9, "031042024"},      // April has 30 days
      {"30042024", 9, "30042024"},
      {"00000000", 11, "00000000000"},
      {"x20240131y12345678", 9, "x20240131y012345678"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pad(c.text, c.width), c.expected) << c.text << " at width " << c.width;
    expect_through_stem(c.text, c.width, c.expected);
  }
}

// The run is taken by reference: the first call empties it, so the second appends nothing.
TEST(PushPaddedRun, AppendsAndEmptiesTheRun) {
  std::u32string out = U"ab";
  std::u32string run = U"7";
  push_padded_run(out, run, 3);
  EXPECT_EQ(out, U"ab007");
  EXPECT_TRUE(run.empty());
  push_padded_run(out, run, 3);  // empty run: nothing
  EXPECT_EQ(out, U"ab007");
}

// "01132024" is a valid date only when read month first. Year first gives year 0113 and day first
// gives month 13, so it is false. 2100 is no leap year; 2096 is.
TEST(IsDateRun, EightDigitsOnlyYearFirstThenDayFirst) {
  struct Case {
    std::u32string run;
    bool expected;
  } cases[] = {
      {U"20240131", true},  {U"31012024", true},   {U"19000101", true},  {U"21991231", true},
      {U"18991231", false}, {U"22000101", false},  {U"01132024", false},  // MMDDYYYY untried
      {U"2024013", false},  {U"202401310", false}, {U"2024O131", false}, {U"", false},
      {U"29022100", false}, {U"29022096", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_date_run(c.run), c.expected) << text::encode_utf8(c.run);
  }
}

// Covers each bound: years 1900 and 2199 are in, 1899 and 2200 are out. Also month 0 and 13, day
// 0, April's 30 days, the leap rules for 2000, 2023, 2024 and 2100, and an empty or non-digit
// part.
TEST(ParseDateParts, RangesAndMonthLengths) {
  struct Case {
    std::u32string year, month, day;
    bool expected;
  } cases[] = {
      {U"1900", U"01", U"01", true},  {U"1899", U"12", U"31", false},
      {U"2199", U"12", U"31", true},  {U"2200", U"01", U"01", false},
      {U"2024", U"00", U"10", false}, {U"2024", U"13", U"10", false},
      {U"2024", U"01", U"00", false}, {U"2024", U"01", U"31", true},
      {U"2024", U"04", U"31", false}, {U"2024", U"11", U"30", true},
      {U"2024", U"02", U"29", true},  {U"2023", U"02", U"29", false},
      {U"2000", U"02", U"29", true},  {U"2100", U"02", U"29", false},
      {U"2023", U"02", U"28", true},  {U"", U"01", U"01", false},
      {U"20x4", U"01", U"01", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_date_parts(c.year, c.month, c.day), c.expected)
        << text::encode_utf8(c.year) << "-" << text::encode_utf8(c.month) << "-"
        << text::encode_utf8(c.day);
  }
}

}  // namespace
}  // namespace clarimo
