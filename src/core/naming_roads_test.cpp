// The fast road against the general road on generated names, fixed seed:
// mostly ASCII, with the characters and fragments that each naming rule acts
// on. Wherever the fast road answers it must give the general road's name,
// flag and stem; and it must answer for every name it has no reason to hand
// on.
#include "core/naming_roads.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/stem.hpp"
#include "platform/text.hpp"
#include "testing/core/draw.hpp"

namespace clarimo {
namespace {

using testing::Draw;

// Characters each rule acts on, and their neighbours among the others: white
// space of every width, dots, brackets, commas, forbidden and control
// characters, folded letters, letters outside the table, combining marks,
// C1 controls, CJK, emoji and full-width digits.
const char32_t kSingles[] = {
    U' ',   U' ',   U'.',   U'.',   U'(',   U')',    U',',    U'-',   U'_',   U'*',   U'/',
    U':',   U'\\',  U'|',   U'"',   U'<',   U'>',    U'?',    U'!',   U'+',   U'[',   U']',
    U'v',   U'V',   U'\t',  U'\n',  0x01,   0x1F,    0x7F,    0x80,   0x85,   0x9F,   0xA0,
    0x1680, 0x2000, 0x200A, 0x2028, 0x202F, 0x205F,  0x3000,  0x200B, 0xC0,   0xC9,   0xD1,
    0xD6,   0xE0,   0xE9,   0xED,   0xF1,   0xF3,    0xFA,    0xFC,   0x100,  0x113,  0x16B,
    0xC6,   0xD8,   0xDF,   0xFF,   0x10D,  0x0301,  0x0308,  0x036F, 0x1AB0, 0x1DC0, 0x20D0,
    0xFE20, 0x4E2D, 0x65E5, 0xAC00, 0xFF12, 0x1F600, 0x1F389, 0xFFFD, 0xFEFF,
};

// Fragments that make the rules meet: bracketed numbers, dates, version
// markers with and without gaps, single letters, device names, and the
// placeholder tokens and their pieces (which the fast road hands on).
const char* const kFragments[] = {
    "(12)",
    "(3",
    "( 7)",
    "(0042)",
    " (2)",
    "v2",
    "V 12",
    "v.3",
    "v . 4",
    "Vv2",
    "2v3",
    "v2a",
    "20240131",
    "31012024",
    "29022023",
    "12345678",
    "2024-01-31",
    "000000000",
    "a b",
    " x ",
    "Take 1",
    " , ",
    ",,",
    "..",
    "...",
    "--",
    "__",
    "- _",
    "con",
    "CON",
    "LPT1",
    "com9",
    "nul",
    "Final",
    "IMG_",
    "A001_C002",
    "_0001234",
    "SLKEEP0LS",
    "slkeep1ls",
    "VUKEEP3VU",
    "vlkeep4lv",
    "VLCASEKEEP1LV",
    "KEEP",
    "k e e p",
    "ke\xCC\x81"
    "ep",
    "LV",
    "VU",
    "LS",
    "\xC3\xA1rbol",
    "Espa\xC3\xB1"
    "a",
    "Canci\xC3\xB3n",
    "\xE2\x80\x94",
};

const char kLetters[] = "abcdefghijlmnopqrstuvwxyzABCDEFGHIJLMNOPQRSTUVWXYZ0123456789";

std::string generate_name(Draw& draw, bool with_invalid_bytes) {
  std::string name;
  const std::uint32_t parts = draw.below(8) == 0 ? draw.between(40, 200) : draw.between(0, 20);
  for (std::uint32_t i = 0; i < parts; ++i) {
    const std::uint32_t pick = draw.below(16);
    if (pick < 8) {
      name.push_back(kLetters[draw.below(sizeof kLetters - 1)]);
    } else if (pick < 12) {
      text::append_utf8(name, kSingles[draw.below(std::size(kSingles))]);
    } else if (pick < 15) {
      name += kFragments[draw.below(std::size(kFragments))];
    } else if (pick == 15) {
      name.push_back('.');
      for (std::uint32_t n = draw.below(5); n > 0; --n) {
        name.push_back(kLetters[draw.below(sizeof kLetters - 1)]);
      }
    }
  }
  if (with_invalid_bytes) {
    static const char* const kInvalid[] = {"\xC3",     "\xED\xA0\x80", "\xFF", "\xF4\x90\x80\x80",
                                           "\xE2\x82", "\xC0\xAF"};
    name.insert(draw.below(static_cast<std::uint32_t>(name.size()) + 1),
                kInvalid[draw.below(std::size(kInvalid))]);
  }
  return name;
}

using testing::escaped;

// A name the fast road must answer for: valid UTF-8 and no "k" or "K" (every
// placeholder token holds "KEEP", and nothing but a "k" becomes one).
bool fast_road_must_answer(const std::string& name) {
  return name.find_first_of("kK") == std::string::npos && text::sanitize_utf8(name) == name;
}

TEST(NamingRoads, FastRoadGivesTheGeneralRoadsName) {
  const CaseMode kCaseModes[] = {CaseMode::kPreserve, CaseMode::kUpper, CaseMode::kLower};
  const SpaceMode kSpaceModes[] = {SpaceMode::kUnderscore, SpaceMode::kDash,
                                   SpaceMode::kTitleCompact};
  Draw draw(31012024);
  int failures = 0;
  int answered = 0;
  int handed_on = 0;
  for (int i = 0; i < 100000 && failures < 20; ++i) {
    const std::string name = generate_name(draw, draw.below(50) == 0);
    const bool is_folder = draw.below(4) == 0;
    Options options;
    options.caseMode = kCaseModes[draw.below(3)];
    options.spaceMode = kSpaceModes[draw.below(3)];
    const std::uint32_t widths[] = {1, 1, 2, 3, 8, 9, 10, 12};
    options.effectiveNumberPadding = widths[draw.below(std::size(widths))];
    options.maxLength = draw.below(2) == 0 ? draw.between(12, 30) : draw.between(12, 240);
    // Built only for a failure's message.
    auto label = [&] {
      return "\"" + escaped(name) + "\" " + (is_folder ? "folder " : "file ") +
             std::string(mode_text(options.spaceMode)) + " " +
             std::string(mode_text(options.caseMode)) + " width " +
             std::to_string(options.effectiveNumberPadding) + " max " +
             std::to_string(options.maxLength);
    };

    const SuggestedName general = naming_roads::suggest_name_general(name, is_folder, options);
    SuggestedName fast;
    if (naming_roads::suggest_name_fast(name, is_folder, options, fast)) {
      ++answered;
      if (fast.name != general.name || fast.lengthTrimmed != general.lengthTrimmed) {
        ++failures;
        ADD_FAILURE() << label() << ": fast road gave \"" << fast.name << "\" "
                      << fast.lengthTrimmed << ", general road \"" << general.name << "\" "
                      << general.lengthTrimmed;
      }
    } else {
      ++handed_on;
      if (fast_road_must_answer(name)) {
        ++failures;
        ADD_FAILURE() << label() << ": the fast road handed on a name it can decide";
      }
    }
    EXPECT_EQ(suggest_name(name, is_folder, options).name, general.name) << label();

    // The stem alone, appended after text the caller already holds.
    std::string fast_stem = "prefix";
    if (naming_roads::append_normalized_stem_fast(name, options, 0, fast_stem)) {
      const std::string general_stem = naming_roads::normalize_stem_general(name, options);
      if (fast_stem != "prefix" + general_stem) {
        ++failures;
        ADD_FAILURE() << label() << ": fast stem \"" << fast_stem.substr(6) << "\", general \""
                      << general_stem << "\"";
      }
    } else {
      EXPECT_EQ(fast_stem, "prefix") << label() << ": a stem handed on leaves the text as it was";
    }
  }
  // Both outcomes occur, so the comparison above has been made and the hand-on
  // has been seen.
  EXPECT_GT(answered, 0);
  EXPECT_GT(handed_on, 0);
}

// Names past the fast road's buffer take the general road and get the same
// rules.
TEST(NamingRoads, LongNamesTakeTheGeneralRoad) {
  Options options;
  options.effectiveNumberPadding = 3;
  options.maxLength = 240;
  const std::string stem(naming_roads::kFastRoadMaxBytes + 1, 'a');
  SuggestedName fast;
  EXPECT_FALSE(naming_roads::suggest_name_fast(stem + " 7.TXT", false, options, fast));
  const SuggestedName got = suggest_name(stem + " 7.TXT", false, options);
  EXPECT_EQ(got.name, std::string(236, 'a').append(".txt"));
  EXPECT_TRUE(got.lengthTrimmed);
  const std::string at_limit(naming_roads::kFastRoadMaxBytes - 2, 'a');
  EXPECT_TRUE(naming_roads::suggest_name_fast(at_limit + " 7", true, options, fast));
  EXPECT_EQ(fast.name, std::string(240, 'a'));
}

}  // namespace
}  // namespace clarimo
