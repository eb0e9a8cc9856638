/*
 * Checks title-compact writing at each layer: whole forms against expected ASCII, the pieces, one
 * segment's date rule, and one run's casing and padding. Each whole-form case also runs through
 * both stem normalisation roads, so the form and the full stem must agree on these inputs.
 */
#include "core/title_compact.hpp"

#include <gtest/gtest.h>

#include "core/naming_roads.hpp"
#include "core/stem.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

// Decodes the UTF-8 input to scalar values, runs the form and encodes the result back.
std::string compact(std::string_view utf8, std::uint32_t width) {
  Options options;
  options.spaceMode = SpaceMode::kTitleCompact;
  options.effectiveNumberPadding = width;
  return text::encode_utf8(title_compact_form(text::decode_utf8(utf8), options));
}

// The same inputs as whole stems in title-compact mode, through both roads of
// stem normalisation; the shared passes before the form leave these inputs as
// they are.
void expect_through_stem(std::string_view input, std::uint32_t width, std::string_view expected) {
  Options options;
  options.spaceMode = SpaceMode::kTitleCompact;
  options.effectiveNumberPadding = width;
  EXPECT_EQ(normalize_stem(input, options), expected)
      << "stem \"" << input << "\" at width " << width;
  EXPECT_EQ(naming_roads::normalize_stem_general(input, options), expected)
      << "stem \"" << input << "\" at width " << width << " (general road)";
}

TEST(TitleCompactForm, WorkedExamples) {
  // Traces: "report.final.v3" at width 2 gives the pieces "Report", "Final" and "v" plus "03";
  // "FINALV2" is one token whose letter run "FINALV" becomes "Finalv"; "2024 20240131 3" gets "_"
  // on both sides of the date because white space parts it from all-digit neighbours, while
  // "2024+20240131" has no white space in the gap.
  struct Case {
    std::string input;
    std::uint32_t width;
    std::string expected;
  } cases[] = {
      {"hello world 2", 1, "HelloWorld2"},
      {"Mi Proyecto FINAL", 1, "MiProyectoFinal"},
      {"mixedCASE word", 1, "MixedcaseWord"},
      {"IMG 42 final", 4, "Img0042Final"},
      {"take 5 of 12", 3, "Take005Of012"},
      {"A b", 1, "Ab"},
      {"ab  cd", 1, "AbCd"},
      {"my_file-name", 1, "My_File-Name"},
      {"My_song__ mix", 1, "My_Song__Mix"},
      {"Track 01 - Intro", 1, "Track01-Intro"},
      {"report.final.v3", 2, "Report-Final-v03"},
      {"FINALV2", 1, "Finalv2"},
      {"FINAL V2", 1, "FinalV2"},
      {"2024 20240131 3", 1, "2024_20240131_3"},
      {"7 20240131", 3, "007_20240131"},
      {"20240131 20240201", 1, "20240131__20240201"},
      {"2024 + 20240131", 1, "2024_20240131"},
      {"2024+20240131", 1, "202420240131"},
      {"2024 x 20240131", 1, "2024x20240131"},
      {"2024-20240131", 1, "2024-20240131"},
      {"Sm\xC3\xB8rrebr\xC3\xB8"
       "d 2",
       1, "SmRrebrd2"},
      {"a..b", 1, "a-b"},
      {"a-.b", 1, "a-b"},
      {"a_.b", 1, "a_-b"},
      {"..a..", 1, "a"},
      {"--a--", 1, "-a-"},
      {"_a_", 1, "_a_"},
      {"x - y", 1, "x-y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.input, c.width), c.expected)
        << "input \"" << c.input << "\" at width " << c.width;
    expect_through_stem(c.input, c.width, c.expected);
  }
}

TEST(TitleCompactForm, EdgeCases) {
  // Traces: ".-a-." gives the pieces "", "-a-" and "", of which only "-a-" is kept; "-.-" joins
  // "-" and "-" to "---", collapsed to "-"; in "x\tv 20240131" the date follows the letter token
  // "v", so no "_" is added.
  struct Case {
    std::string input;
    std::uint32_t width;
    std::string expected;
  } cases[] = {
      {"", 1, ""},
      {"...", 1, ""},
      {"!! \xC3\x9F ??", 1, ""},  // nothing compactable
      {".-a-.", 1, "-a-"},        // dots vanish, the "-" run collapses
      {"-.-", 1, "-"},
      {"__ x __", 1, "__x__"},  // "_" runs are never shortened
      {"stra\xC3\x9F"
       "enbahn",
       1, "StraEnbahn"},                      // ß splits the word
      {"2024_20240131", 1, "2024_20240131"},  // different segments: no extra "_"
      {"2024.20240131", 1, "2024-20240131"},
      {"20240131 x", 1, "20240131x"},  // a letter neighbour is no number
      {"1 12345678", 1, "112345678"},  // not a date: no "_"
      {"v2 final", 3, "v002Final"},    // a single letter keeps its case
      {"V2", 1, "V2"},
      {"abc123def", 4, "Abc0123Def"},       // runs inside one token
      {"x\tv 20240131", 10, "xv20240131"},  // a date is never padded
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.input, c.width), c.expected)
        << "input \"" << c.input << "\" at width " << c.width;
    expect_through_stem(c.input, c.width, c.expected);
  }
}

// The pieces of ".ab..-.?.c." are "", "ab", "", "-", "?", "c" and ""; the empty ones and "?",
// which has no token, are left out, and the single letter "c" keeps its case.
TEST(TitleCompactPieces, SkipsEmptyPieces) {
  Options options;
  options.effectiveNumberPadding = 1;
  const std::vector<std::u32string> expected = {U"Ab", U"-", U"c"};
  EXPECT_EQ(title_compact_pieces(U".ab..-.?.c.", options), expected);
}

// A "_" appears only when the gap holds white space: "5!20240131" has none, while "5 !20240131"
// has a space beside the "!".
TEST(TitleCompactSegment, DateRuleNeedsWhiteSpaceAndADigitNeighbour) {
  struct Case {
    std::u32string segment;
    std::string expected;
  } cases[] = {
      {U"5 20240131", "5_20240131"},
      {U"5\u300020240131", "5_20240131"},  // any White_Space character counts
      {U"5!20240131", "520240131"},
      {U"5 !20240131", "5_20240131"},
      {U"20240131 5", "20240131_5"},
      {U"a5 20240131", "a520240131"},  // the neighbour must be all digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::encode_utf8(title_compact_segment(c.segment, 1)), c.expected)
        << text::encode_utf8(c.segment);
  }
}

// Digit runs get leading zeros up to the width, "7" at 3 giving "007" and "12345678" at 9 giving
// "012345678", while "20240131" stays unchanged even at width 12.
TEST(TitleCompactRun, LettersAndDigits) {
  struct Case {
    std::u32string run;
    bool digits;
    std::uint32_t width;
    std::u32string expected;
  } cases[] = {
      {U"a", false, 1, U"a"},
      {U"Q", false, 1, U"Q"},
      {U"aB", false, 1, U"Ab"},
      {U"HELLO", false, 1, U"Hello"},
      {U"7", true, 3, U"007"},
      {U"20240131", true, 12, U"20240131"},
      {U"12345678", true, 9, U"012345678"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(title_compact_run(c.run, c.digits, c.width), c.expected)
        << text::encode_utf8(c.run) << " width " << c.width;
  }
}

}  // namespace
}  // namespace clarimo
