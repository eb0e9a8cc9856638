// Text helpers shared by every layer: UTF-8 <-> Unicode scalar values, the
// White_Space set, trimming and the Unicode lower-case used for
// case-insensitive comparisons.
#pragma once

#include <string>
#include <string_view>

namespace clarimo::text {

inline constexpr char32_t kReplacement = U'\uFFFD';

// Decodes UTF-8 into scalar values. Every ill-formed sequence (a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate, a
// value above U+10FFFF) becomes one U+FFFD per maximal invalid subpart, the
// way every mainstream decoder does it. Never fails.
std::u32string decode_utf8(std::string_view bytes);

// Encodes scalar values as UTF-8. A surrogate or out-of-range value is written
// as U+FFFD so the result is always valid UTF-8.
std::string encode_utf8(std::u32string_view chars);
void append_utf8(std::string& out, char32_t c);

// The bytes as valid UTF-8: valid input comes back unchanged, invalid
// sequences are replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);
// Appends what sanitize_utf8 gives to `out`; returns whether the bytes were
// valid UTF-8 already (and so were appended unchanged).
bool append_sanitized_utf8(std::string& out, std::string_view bytes);

// Number of scalar values in the UTF-8 text (invalid parts count as they
// would after sanitize_utf8).
std::size_t char_count(std::string_view utf8);

// Unicode White_Space: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. Defined here, like
// the ASCII helpers below, because the naming rules ask them of every character.
inline bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Removes White_Space characters from both ends.
std::u32string trim(std::u32string_view chars);
// The same on UTF-8 text; the result is sanitized UTF-8.
std::string trim(std::string_view utf8);

inline bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// The letter case of ASCII letters, on bytes or on scalar values; every other
// value, non-ASCII letters included, comes back as it is.
template <typename Char>
constexpr Char ascii_upper(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}
template <typename Char>
constexpr Char ascii_lower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// RFC 3986 percent-decoding: "%" and two hexadecimal digits give that octet,
// any other "%" stands for itself. The octets may not be valid UTF-8.
std::string percent_decode(std::string_view text);

// The Unicode default lower-case of the whole text, with full mappings (one
// character may become several) and the final-sigma rule. The input is
// sanitized first; the result is valid UTF-8.
std::string unicode_lower(std::string_view utf8);

}  // namespace clarimo::text
