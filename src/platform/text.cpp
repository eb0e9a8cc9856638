/*
 * Decodes and encodes UTF-8 around one decoder, next_scalar, which reads a scalar value and
 * advances an index. decode_utf8, char_count, valid_utf8_prefix and the sanitizing functions all
 * walk the bytes through it, so they agree on where each invalid subpart ends. Sanitizing copies
 * the longest valid prefix in one piece and only then goes scalar by scalar. Trimming round-trips
 * through scalar values, and percent_decode works on raw bytes alone.
 */
#include "platform/text.hpp"

namespace clarimo::text {
namespace {

// Decodes one scalar value at bytes[i]; advances i past it or, for an invalid
// sequence, past its maximal subpart, and yields U+FFFD.
char32_t next_scalar(std::string_view bytes, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need;
  char32_t cp;
  // Only the first continuation byte gets narrowed bounds, which reject overlong forms and
  // out-of-range values early. For example, E0 80 AF fails at 80 after consuming only E0, so 80
  // and AF each yield their own U+FFFD, three in all.
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    return kReplacement;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    // A sequence cut off at the end yields one U+FFFD for all the bytes consumed so far, so E2 82
    // gives a single replacement.
    if (i >= bytes.size()) return kReplacement;
    const auto b = static_cast<unsigned char>(bytes[i]);
    const unsigned char min = k == 0 ? lo : 0x80;
    const unsigned char max = k == 0 ? hi : 0xBF;
    // The failing byte is not consumed, so it starts the next scalar.
    if (b < min || b > max) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The length of the longest prefix of `bytes` that is valid UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    // A real U+FFFD in the input also decodes to kReplacement; comparing the consumed bytes with
    // its encoding tells it apart from an invalid subpart.
    if (next_scalar(bytes, i) == kReplacement && bytes.substr(start, i - start) != kReplacementUtf8)
      return start;
  }
  return bytes.size();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  // Each scalar takes at least one byte, so the byte count bounds the output length.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) out.push_back(next_scalar(bytes, i));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so they become U+FFFD before a length
  // is chosen.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  append_sanitized_utf8(out, bytes);
  return out;
}

bool append_sanitized_utf8(std::string& out, std::string_view bytes) {
  // Nearly every text is valid already and is copied in one piece.
  std::size_t i = valid_utf8_prefix(bytes);
  out.append(bytes.substr(0, i));
  // With no invalid bytes the copy is already complete and unchanged.
  if (i == bytes.size()) return true;
  while (i < bytes.size()) {
    const std::size_t start = i;
    const char32_t c = next_scalar(bytes, i);
    if (c == kReplacement && bytes.substr(start, i - start) != kReplacementUtf8) {
      append_utf8(out, kReplacement);
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return false;
}

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    next_scalar(utf8, i);
    ++n;
  }
  return n;
}

std::u32string trim(std::u32string_view chars) {
  std::size_t b = 0, e = chars.size();
  while (b < e && is_white_space(chars[b])) ++b;
  while (e > b && is_white_space(chars[e - 1])) --e;
  return std::u32string(chars.substr(b, e - b));
}

std::string trim(std::string_view utf8) { return encode_utf8(trim(decode_utf8(utf8))); }

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist and be valid. In "/a%2" the % at index 2 has only one character
    // after it in a text of size 4, so it is copied as it is.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace clarimo::text
