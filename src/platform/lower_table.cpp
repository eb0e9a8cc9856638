/*
 * Lowercases UTF-8 text without ICU: the text is decoded to code points, ASCII goes through
 * ascii_lower, capital sigma is chosen by its neighbours using the case-ignorable and cased
 * ranges, and every other character is looked up in the mapping table, which may give up to three
 * characters.
 */
#include "platform/lower_table.hpp"

#include <algorithm>
#include <iterator>

#include "platform/text.hpp"

namespace clarimo::text {
namespace {

struct LowerMapping {
  char32_t from;
  char32_t to[3];  // unused places are 0
};

struct CharRange {
  char32_t first, last;
};

#include "lower_table_data.inc"

template <std::size_t N>
bool in_ranges(const CharRange (&ranges)[N], char32_t c) {
  // Needs ranges sorted by first and not overlapping: the range before the first one starting
  // above c is the only candidate, so with {10,20},{30,40} and c = 25 the candidate {10,20} ends
  // below 25 and the answer is false.
  const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                      [](char32_t v, const CharRange& r) { return v < r.first; });
  return after != std::begin(ranges) && c <= std::prev(after)->last;
}

constexpr char32_t kCapitalSigma = U'\u03A3';
constexpr char32_t kSmallSigma = U'\u03C3';
constexpr char32_t kFinalSigma = U'\u03C2';

// The final-sigma rule as ICU reads it: looking past case-ignorable
// characters, the first other character decides whether a cased letter stands
// there; a character that is both cased and case-ignorable is looked past.
template <typename It>
bool cased_letter_first(It begin, It end) {
  const It it = std::find_if(begin, end, [](char32_t c) { return !in_ranges(kCaseIgnorable, c); });
  return it != end && in_ranges(kCased, *it);
}

}  // namespace

std::string lower_with_table(std::string_view utf8) {
  const std::u32string chars = decode_utf8(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(ascii_lower(c)));
    } else if (c == kCapitalSigma) {
      const auto here = chars.begin() + static_cast<std::ptrdiff_t>(i);
      // Final only with a cased letter before and none after, so "ΟΔΟΣ" ends in ς while a lone "Σ"
      // gives σ.
      const bool final = cased_letter_first(std::make_reverse_iterator(here), chars.rend()) &&
                         !cased_letter_first(here + 1, chars.end());
      append_utf8(out, final ? kFinalSigma : kSmallSigma);
    } else {
      // The binary search needs kLowerMappings sorted by from; a character not found is kept as it
      // is.
      const auto it =
          std::lower_bound(std::begin(kLowerMappings), std::end(kLowerMappings), c,
                           [](const LowerMapping& m, char32_t v) { return m.from < v; });
      if (it == std::end(kLowerMappings) || it->from != c) {
        append_utf8(out, c);
        continue;
      }
      for (char32_t t : it->to)
        if (t != 0) append_utf8(out, t);
    }
  }
  return out;
}

}  // namespace clarimo::text
