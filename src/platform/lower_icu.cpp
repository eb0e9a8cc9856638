// Linux lowers with ICU itself; the Windows build has no ICU and lowers with
// the table generated from this same ICU (lower_win32.cpp).
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/text.hpp"

namespace clarimo::text {

std::string unicode_lower(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) {
    // Hot path of the scan: plain ASCII is valid UTF-8 as it stands and needs
    // no ICU round trip.
    std::string out(utf8);
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  const std::string clean = sanitize_utf8(utf8);
  // The root locale gives the default (language-neutral) full mappings;
  // UnicodeString::toLower applies the final-sigma context.
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(clean);
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace clarimo::text
