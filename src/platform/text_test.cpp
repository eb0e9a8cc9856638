#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace clarimo::text {
namespace {

TEST(Utf8, InvalidSequencesBecomeOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string input;
    std::u32string expected;
  } cases[] = {
      {"", U""},
      {"abc", U"abc"},
      {"caf\xC3\xA9", U"caf\u00E9"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"a\x80"
       "b",
       U"a\uFFFDb"},                                      // stray continuation byte
      {"\xC3", U"\uFFFD"},                                // truncated at the end
      {"\xC3(", U"\uFFFD("},                              // truncated before ASCII
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong two-byte form
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // UTF-16 surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", U"\uFFFD"},                            // one subpart, one replacement
      {"\xFF\xFE", U"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8(c.input), c.expected) << "input bytes: " << c.input.size();
    EXPECT_EQ(sanitize_utf8(c.input), encode_utf8(c.expected));
    EXPECT_EQ(char_count(c.input), c.expected.size());
  }
}

TEST(Utf8, ValidTextRoundTrips) {
  const std::string s = "Ra\xC3\xBAl \xE2\x82\xAC \xF0\x9F\x8E\xAC \xEF\xBF\xBD";
  EXPECT_EQ(encode_utf8(decode_utf8(s)), s);
  EXPECT_EQ(sanitize_utf8(s), s);
}

TEST(Utf8, EncodeReplacesValuesThatAreNotScalars) {
  EXPECT_EQ(encode_utf8(std::u32string{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(encode_utf8(std::u32string{0x110000}), "\xEF\xBF\xBD");
}

TEST(WhiteSpace, ExactlyTheUnicodeSet) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t other[] = {0x08, 0x0E, 0x1F, 'a', 0x200B, 0x180E, 0xFEFF, 0x2060, 0x7F};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, TrimRemovesBothEndsOnly) {
  EXPECT_EQ(trim(std::string("\t \xC2\xA0 a b \xE3\x80\x80\n")), "a b");
  EXPECT_EQ(trim(std::string("\xE2\x80\x8B"
                             "a")),
            "\xE2\x80\x8B"
            "a");  // U+200B is no space
  EXPECT_EQ(trim(std::string("   ")), "");
}

TEST(Lower, FullMappingsAndFinalSigma) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"ABC.TXT", "abc.txt"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // ÉTÉ
      {"\xC4\xB0", "i\xCC\x87"},                   // İ: full mapping, two chars
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final ς
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                  // ΣΑ: medial σ
      // Final sigma: a cased letter before it and none after it, both looked
      // for past case-ignorable characters (full stop, apostrophe, combining
      // marks, modifier letters).
      {"\xCE\xA3", "\xCF\x83"},                                    // Σ alone: σ
      {"\xCE\x91\xCE\xA3.", "\xCE\xB1\xCF\x82."},                  // ΑΣ.
      {"\xCE\x91.\xCE\xA3", "\xCE\xB1.\xCF\x82"},                  // Α.Σ
      {"\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1"},  // ΑΣ'Α: σ
      {"\xCE\x91\xCE\xA3 \xCE\x91", "\xCE\xB1\xCF\x82 \xCE\xB1"},  // ΑΣ Α
      {"1\xCE\xA3", "1\xCF\x83"},                                  // 1Σ: σ
      {"\xCE\x91\xCE\xA3\xCE\xA3", "\xCE\xB1\xCF\x83\xCF\x82"},    // ΑΣΣ: σς
      {"\xCE\x91\xCE\xA3\xCC\x81", "\xCE\xB1\xCF\x82\xCC\x81"},    // ΑΣ + U+0301
      {"\xCA\xB0\xCE\xA3", "\xCA\xB0\xCF\x83"},                    // ʰΣ: ʰ is looked past
      {"\xCE\x91\xCA\xB0\xCE\xA3", "\xCE\xB1\xCA\xB0\xCF\x82"},    // ΑʰΣ
      {"\xE1\xBA\x9E", "\xC3\x9F"},                                // ẞ -> ß
      {"a\x80", "a\xEF\xBF\xBD"},                                  // sanitized first
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.input), c.expected) << c.input;
}

TEST(PercentDecodeTest, EscapesAndStrayPercents) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"/Mis%20fotos", "/Mis fotos"},
      {"/Caf%C3%A9", "/Café"},
      {"/Caf%c3%a9", "/Café"},
      {"/100%", "/100%"},
      {"/a%zz", "/a%zz"},
      {"/a%2", "/a%2"},
      {"/%41%", "/A%"},
      {"/%E9", std::string("/\xE9")},
      {"/%2F", "//"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace clarimo::text
