// The Windows build lowers with the generated table, Linux with ICU: the two
// must agree on every character, alone and in the contexts that decide
// between the medial and the final sigma.
#include "platform/lower_table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.hpp"

namespace clarimo::text {
namespace {

const std::string kAlpha = "\xCE\x91";  // Α, a cased letter
const std::string kSigma = "\xCE\xA3";  // Σ

// Each context puts the character where the final-sigma rule reads it:
// before or after the sigma, directly or behind a cased letter, so that
// whether it counts as cased, as case-ignorable or as neither shows in the
// sigma's lower-case.
TEST(LowerTableTest, AgreesWithIcuOnEveryCharacterAndSigmaContext) {
  struct Context {
    const char* label;
    std::string before, after;
  } contexts[] = {
      {"alone", "", ""},
      {"before a sigma", "", kSigma},
      {"between a letter and a sigma", kAlpha, kSigma},
      {"after a final sigma", kAlpha + kSigma, ""},
      {"between a sigma and a letter", kAlpha + kSigma, kAlpha},
  };
  for (const auto& context : contexts) {
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;  // no scalar values
      std::string input = context.before;
      append_utf8(input, c);
      input += context.after;
      const std::string want = unicode_lower(input);
      if (lower_with_table(input) == want) continue;
      if (++mismatches <= 10)
        ADD_FAILURE() << context.label << ": U+" << std::hex << static_cast<unsigned>(c)
                      << " gives \"" << lower_with_table(input) << "\", ICU \"" << want << "\"";
    }
    EXPECT_EQ(mismatches, 0) << context.label;
  }
}

TEST(LowerTableTest, InvalidUtf8AndMixedText) {
  for (const std::string input : {"a\x80\xC3", "\xED\xA0\x80", "Fin De A\xC3\x91O.TXT",
                                  "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91 "
                                  "\xC4\xB0STANBUL"})
    EXPECT_EQ(lower_with_table(input), unicode_lower(input)) << input;
}

}  // namespace
}  // namespace clarimo::text
