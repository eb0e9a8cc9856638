// Generated names, fixed seed: whatever goes in, the proposed name keeps the
// promises the scan and the file system rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/naming.hpp"
#include "core/naming_roads.hpp"
#include "platform/text.hpp"
#include "testing/core/draw.hpp"
#include "testing/core/naming_promises.hpp"

namespace clarimo {
namespace {

using naming_promises::broken_promise;

using testing::Draw;

// Scalar values appended one at a time as UTF-8. They cover punctuation the rules act on,
// characters a file system forbids, control characters, white space of several widths, folded
// letters, combining marks, CJK, emoji and the top of the Unicode range. The dot is listed twice,
// so it is drawn twice as often as any other entry.
const char32_t kSingles[] = {
    U' ',   U'.',   U'.',   U'(',   U')',     U',',   U'-',   U'_',   U'*',    U'/',   U':',
    U'\\',  U'|',   U'"',   U'<',   U'>',     U'?',   U'!',   U'v',   U'V',    U'\t',  U'\n',
    U'\r',  0x00,   0x01,   0x1F,   0x7F,     0x85,   0x9F,   0xA0,   0x1680,  0x2007, 0x2028,
    0x202F, 0x3000, 0x200B, 0xC0,   0xC5,     0xC7,   0xC9,   0xD1,   0xD6,    0xDC,   0xE0,
    0xE9,   0xF1,   0xF6,   0xFC,   0x100,    0x16B,  0xC6,   0xD8,   0xDF,    0xFF,   0x10D,
    0x0301, 0x0308, 0x036F, 0x1AB0, 0x1DC0,   0x20D0, 0xFE20, 0x4E2D, 0x1F600, 0xFFFD, 0xFF12,
    0x0660, 0x03A3, 0x0436, 0xFEFF, 0x10FFFF, U'\'',
};

// Whole fragments appended as raw bytes: version markers, bracketed numbers, digit runs,
// placeholder-like tokens in both cases, device names and dot runs. The last four are byte
// sequences that are not valid UTF-8, so the promises are also checked on broken input.
const char* const kFragments[] = {
    "v2",        "V 12",
    "v.3",       "v . 4",
    "(12)",      "(3",
    "( 7)",      "20240131",
    "31012024",  "12345678",
    "000000000", "SLKEEP0LS",
    "slkeep1ls", "VUKEEP3VU",
    "vlkeep4lv", "VLCASEKEEP1LV",
    "LV",        "VU",
    "con",       "CON",
    "LPT1",      "com9",
    "nul",       "aux",
    ".txt",      "..",
    "...",       ".JPG",
    "Take 1",    " , ",
    "\xC3",      "\xED\xA0\x80",
    "\xFF",      "\xF4\x90\x80\x80",
};

std::string generate_name(Draw& draw) {
  std::string name;
  // One draw in ten gives a long name of 60 to 300 parts, so the length limit and the long-name
  // handling are reached. The rest stay short and mix the rules densely.
  const std::uint32_t kind = draw.below(10);
  const std::uint32_t parts = kind == 0 ? draw.between(60, 300) : draw.between(0, 24);
  for (std::uint32_t i = 0; i < parts; ++i) {
    // Each part picks its kind by weight 4:3:3: a draw of 0 to 3 gives an ASCII letter or digit, 4
    // to 6 a single scalar, and 7 to 9 a fragment.
    const std::uint32_t pick = draw.below(10);
    if (pick < 4) {
      const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      // 26 lower-case letters, 26 upper-case letters and 10 digits make the 62 choices.
      name.push_back(letters[draw.below(62)]);
    } else if (pick < 7) {
      text::append_utf8(name, kSingles[draw.below(std::size(kSingles))]);
    } else {
      name += kFragments[draw.below(std::size(kFragments))];
    }
  }
  return name;
}

using testing::escaped;

TEST(SuggestNameProperty, GeneratedNamesKeepThePromises) {
  const CaseMode kCaseModes[] = {CaseMode::kPreserve, CaseMode::kUpper, CaseMode::kLower};
  const SpaceMode kSpaceModes[] = {SpaceMode::kUnderscore, SpaceMode::kDash,
                                   SpaceMode::kTitleCompact};
  // A fixed seed draws the same names on every run, so any failure it reports can be reproduced.
  Draw draw(20240131);
  int failures = 0;
  // Stops after 20 failures so that one broken rule does not flood the output.
  for (int i = 0; i < 50000 && failures < 20; ++i) {
    const std::string name = generate_name(draw);
    const bool is_folder = draw.below(4) == 0;
    Options options;
    options.caseMode = kCaseModes[draw.below(3)];
    options.spaceMode = kSpaceModes[draw.below(3)];
    options.effectiveNumberPadding = draw.between(1, 12);
    // Half the draws use the short range 12 to 30, so cuts at the length limit are frequent.
    options.maxLength = draw.below(2) == 0 ? draw.between(12, 30) : draw.between(12, 240);
    // The public function (the fast road wherever it answers) and the general
    // road alone.
    const SuggestedName by_road[] = {suggest_name(name, is_folder, options),
                                     naming_roads::suggest_name_general(name, is_folder, options)};
    // Both roads are held to the promises on their own, so a fault in the general road shows even
    // where the public function takes the fast one.
    for (const SuggestedName& got : by_road) {
      const std::string broken = broken_promise(got, is_folder, options.maxLength);
      if (!broken.empty()) {
        ++failures;
        // The message names the broken promise, the escaped input and every option. The address
        // comparison marks which road gave the name.
        ADD_FAILURE() << broken << ": \"" << escaped(name) << "\" "
                      << (is_folder ? "folder " : "file ") << mode_text(options.spaceMode) << " "
                      << mode_text(options.caseMode) << " width " << options.effectiveNumberPadding
                      << " max " << options.maxLength << " gave \"" << got.name << "\""
                      << (&got == &by_road[1] ? " (general road)" : "");
      }
    }
  }
}

}  // namespace
}  // namespace clarimo
