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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Which characters the comparison below takes. Whether the table agrees with
// ICU is a matter of the table and the code, the same in every build, and the
// normal build compares every character. The sanitizer build is unoptimised,
// where every character takes over ten seconds, and what it adds is a check
// of the memory the lookups touch, for which a sample does: every character
// below U+0800 (the one- and two-byte forms, which hold most mappings and the
// sigma's own letters) and every 16th above it (three- and four-byte forms,
// mapped and unmapped, both ends of the range included).
bool compared(char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return false;  // no scalar values
  if (!kSanitized) return true;
  return c < 0x800 || c % 16 == 0 || c == 0x10FFFF;
}

// Each context puts the character where the final-sigma rule reads it, so
// that whether it counts as cased, as case-ignorable or as neither shows in a
// sigma's lower-case, and its own lower-case shows beside. All characters go
// into one text per context, each in its context and followed by a space,
// which is neither cased nor case-ignorable and so closes every context; only
// where the two texts differ are the characters compared one by one.
TEST(LowerTableTest, AgreesWithIcuOnEveryCharacterAndSigmaContext) {
  struct Context {
    const char* label;
    std::string before, after;
  } contexts[] = {
      {"before a sigma (cased?)", "", kSigma},
      {"after a sigma (cased?)", kAlpha + kSigma, ""},
      {"between two sigmas (case-ignorable?)", kAlpha + kSigma, kSigma},
  };
  const auto append_in_context = [](std::string& text, const Context& context, char32_t c) {
    text += context.before;
    append_utf8(text, c);
    text += context.after;
  };
  for (const auto& context : contexts) {
    std::string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (!compared(c)) continue;
      append_in_context(all, context, c);
      all += ' ';
    }
    if (lower_with_table(all) == unicode_lower(all)) continue;
    int shown = 0;
    for (char32_t c = 0; c <= 0x10FFFF && shown < 10; ++c) {
      if (!compared(c)) continue;
      std::string input;
      append_in_context(input, context, c);
      if (lower_with_table(input) == unicode_lower(input)) continue;
      ADD_FAILURE() << context.label << ": U+" << std::hex << static_cast<unsigned>(c)
                    << " gives \"" << lower_with_table(input) << "\", ICU \""
                    << unicode_lower(input) << "\"";
      ++shown;
    }
    ADD_FAILURE() << context.label << ": the table and ICU differ";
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
