// The fast road through the naming rules (see naming_roads.hpp for where it
// answers and why its answer is the general road's). The stem is read once
// into a buffer of one byte per character; the passes that a name can need
// (brackets, commas, version markers, forbidden and control characters) run
// in place only when the name holds a character they act on; the last pass
// writes the separator form or the title-compact form straight into the
// result.
#include <array>
#include <cstring>
#include <string>

#include "core/accent_fold.hpp"
#include "core/naming_roads.hpp"
#include "core/padding.hpp"
#include "platform/text.hpp"

namespace clarimo::naming_roads {
namespace {

using text::ascii_lower;
using text::ascii_upper;

// The working text holds ASCII and three codes of its own above it.
constexpr unsigned char kOther = 0x80;        // any character that no rule names
constexpr unsigned char kLowerMarker = 0x81;  // the "v" of a version marker
constexpr unsigned char kUpperMarker = 0x82;  // the "V" of a version marker
// A C1 control (U+0080-U+009F, but for U+0085, which is white space) acts as
// DEL does: nothing until the control characters become spaces.
constexpr unsigned char kControl = 0x7F;

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool is_alnum(unsigned char c) { return is_digit(c) || is_letter(c); }
constexpr bool is_marker(unsigned char c) { return c == kLowerMarker || c == kUpperMarker; }
constexpr bool is_forbidden(unsigned char c) {
  return c == '*' || c == '/' || c == ':' || c == '\\' || c == '|';
}
constexpr bool is_blanked(unsigned char c) {
  return c == '"' || c == '<' || c == '>' || c == '?' || c < 0x20 || c == kControl;
}

// The passes a character of the working text calls for; a pass that no
// character of the stem calls for would copy the text as it is.
enum : unsigned char {
  kBracketPass = 1,
  kCommaPass = 2,
  kMarkerPass = 4,
  kForbiddenPass = 8,
};
constexpr std::array<unsigned char, 256> kPassesOf = [] {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    table[i] =
        static_cast<unsigned char>((c == '(' ? kBracketPass : 0) | (c == ',' ? kCommaPass : 0) |
                                   (c == 'v' || c == 'V' ? kMarkerPass : 0) |
                                   (is_forbidden(c) || is_blanked(c) ? kForbiddenPass : 0));
  }
  return table;
}();

// Reads one scalar value of valid UTF-8 at s[i] and advances i past it; false
// for any invalid sequence (those take the general road, which reads them as
// U+FFFD by its own rule).
bool next_scalar(std::string_view s, std::size_t& i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  if (s.size() - i <= static_cast<std::size_t>(need)) return false;
  for (int k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    c = (c << 6) | (b & 0x3F);
  }
  i += need + 1;
  return true;
}

// The stem as the working text, one byte per character that pass 1 leaves.
struct Work {
  unsigned char text[kFastRoadMaxBytes];
  std::size_t size = 0;
  unsigned char passes = 0;  // kBracketPass | kCommaPass | ...
  std::size_t digit_runs = 0;
};

// Pass 1 and the representatives: false where the stem is not valid UTF-8 or
// too long for the buffer.
bool read_stem(std::string_view stem, Work& w) {
  if (stem.size() > kFastRoadMaxBytes) return false;
  bool in_digits = false;
  for (std::size_t i = 0; i < stem.size();) {
    unsigned char b = static_cast<unsigned char>(stem[i]);
    char32_t c;
    if (b < 0x80) {
      // ASCII white space is U+0009-U+000D and the space.
      if (b >= 0x09 && b <= 0x0D) b = ' ';
      ++i;
    } else if (!next_scalar(stem, i, c)) {
      return false;
    } else if (text::is_white_space(c)) {
      b = ' ';
    } else if (accent_fold::is_combining_mark(c)) {
      continue;
    } else if (const char32_t base = accent_fold::folded_letter(c); base != 0) {
      b = static_cast<unsigned char>(base);
    } else if (c <= 0x9F) {
      b = kControl;
    } else {
      b = kOther;
    }
    w.text[w.size++] = b;
    w.passes |= kPassesOf[b];
    if (is_digit(b) && !in_digits) ++w.digit_runs;
    in_digits = is_digit(b);
  }
  return true;
}

// Each pass below rewrites the text in place: it never writes more than it has
// read, and it reads what lies ahead before writing over it.

// Pass 2: "(12)" becomes "_12", with the white space before it removed.
void rewrite_bracketed_numbers(Work& w) {
  unsigned char* t = w.text;
  std::size_t out = 0;
  for (std::size_t i = 0; i < w.size; ++i) {
    if (t[i] == '(') {
      std::size_t j = i + 1;
      while (j < w.size && is_digit(t[j])) ++j;
      if (j > i + 1 && j < w.size && t[j] == ')') {
        while (out > 0 && t[out - 1] == ' ') --out;
        t[out++] = '_';
        for (std::size_t k = i + 1; k < j; ++k) t[out++] = t[k];
        i = j;
        continue;
      }
    }
    t[out++] = t[i];
  }
  w.size = out;
}

// Pass 3: a comma becomes "-", the white space before it vanishes.
void rewrite_commas(Work& w) {
  unsigned char* t = w.text;
  std::size_t out = 0;
  std::size_t held = 0;
  for (std::size_t i = 0; i < w.size; ++i) {
    const unsigned char c = t[i];
    if (c == ' ') {
      ++held;
    } else if (c == ',') {
      held = 0;
      t[out++] = '-';
    } else {
      for (; held > 0; --held) t[out++] = ' ';
      t[out++] = c;
    }
  }
  for (; held > 0; --held) t[out++] = ' ';
  w.size = out;
}

// Pass 4: a version marker becomes its letter and digits; in the separator
// forms the letter is a marker code, which the last pass writes back as the
// letter whatever the case mode.
void rewrite_version_markers(Work& w, bool title_compact) {
  unsigned char* t = w.text;
  std::size_t out = 0;
  bool previous_alnum = false;  // the character before, in this pass's input
  for (std::size_t i = 0; i < w.size;) {
    const unsigned char c = t[i];
    if ((c == 'v' || c == 'V') && i + 1 < w.size) {
      const bool gap = t[i + 1] == ' ' || t[i + 1] == '.';
      std::size_t j = i + 1;
      while (j < w.size && (t[j] == ' ' || t[j] == '.')) ++j;
      std::size_t k = j;
      while (k < w.size && is_digit(t[k])) ++k;
      if (k > j && (i == 0 || gap || !previous_alnum)) {
        if (title_compact) {
          t[out++] = c;
        } else {
          t[out++] = c == 'V' ? kUpperMarker : kLowerMarker;
        }
        for (std::size_t m = j; m < k; ++m) t[out++] = t[m];
        previous_alnum = true;
        i = k;
        continue;
      }
    }
    previous_alnum = is_alnum(c);
    t[out++] = c;
    ++i;
  }
  w.size = out;
}

// Passes 5 and 6: a run of forbidden characters (or one after a "-") gives
// one "-"; quotes, "<", ">", "?" and control characters become spaces.
void replace_forbidden_and_blank(Work& w) {
  unsigned char* t = w.text;
  std::size_t out = 0;
  bool last_dash = false;
  for (std::size_t i = 0; i < w.size; ++i) {
    unsigned char c = t[i];
    if (is_forbidden(c)) {
      if (last_dash) continue;
      c = '-';
    }
    last_dash = c == '-';
    t[out++] = is_blanked(c) ? ' ' : c;
  }
  w.size = out;
}

void append_padded_digits(const unsigned char* digits, std::size_t size, std::uint32_t width,
                          std::string& out) {
  if (size < width) {
    bool date = false;
    if (size == 8) {
      char32_t run[8];
      for (std::size_t k = 0; k < 8; ++k) run[k] = digits[k];
      date = is_date_run(std::u32string_view(run, 8));
    }
    if (!date) out.append(width - size, '0');
  }
  out.append(reinterpret_cast<const char*>(digits), size);
}

// S1 to S8 of the separator forms in two passes: map and collapse in place,
// then trim, protect, case, pad and write the markers into `out`.
void append_separator_form(Work& w, const Options& options, std::string& out) {
  const unsigned char sep = options.spaceMode == SpaceMode::kDash ? '-' : '_';
  unsigned char* t = w.text;
  std::size_t size = 0;
  for (std::size_t i = 0; i < w.size; ++i) {
    const unsigned char c = t[i];
    unsigned char mapped;
    if (c == ' ') {
      mapped = sep;
    } else if (c == '.') {
      mapped = '-';
    } else if (is_alnum(c) || c == '-' || c == '_' || is_marker(c)) {
      mapped = c;
    } else {
      mapped = sep;
    }
    if (mapped == sep && size > 0 && t[size - 1] == sep) continue;
    t[size++] = mapped;
  }
  std::size_t begin = 0, end = size;
  while (begin < end && t[begin] == sep) ++begin;
  while (end > begin && t[end - 1] == sep) --end;

  // A marker counts as a letter on both of its sides: before its code and
  // after its digits.
  auto letter_like = [](unsigned char c) { return is_letter(c) || is_marker(c); };
  const std::uint32_t width = options.effectiveNumberPadding;
  std::size_t after_marker = std::string::npos;  // where a marker's digits end
  for (std::size_t i = begin; i < end;) {
    const unsigned char c = t[i];
    if (is_digit(c)) {
      std::size_t j = i;
      while (j < end && is_digit(t[j])) ++j;
      append_padded_digits(t + i, j - i, width, out);
      if (i > begin && is_marker(t[i - 1])) after_marker = j;
      i = j;
      continue;
    }
    if (is_marker(c)) {
      out.push_back(c == kUpperMarker ? 'V' : 'v');
    } else if (is_letter(c)) {
      const bool letter_before = (i > begin && letter_like(t[i - 1])) || i == after_marker;
      const bool letter_after = i + 1 < end && letter_like(t[i + 1]);
      const bool v_before_digit = (c == 'v' || c == 'V') && i + 1 < end && is_digit(t[i + 1]);
      char written = static_cast<char>(c);
      if ((letter_before || letter_after) && !v_before_digit) {
        if (options.caseMode == CaseMode::kUpper) written = ascii_upper(written);
        if (options.caseMode == CaseMode::kLower) written = ascii_lower(written);
      }
      out.push_back(written);
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
}

// Appends `c` to the title-compact text that starts at `start`, where a "-"
// right after a "-" is not written.
void push_collapsed(std::string& out, std::size_t start, char c) {
  if (c == '-' && out.size() > start && out.back() == '-') return;
  out.push_back(c);
}

bool all_digits(const unsigned char* t, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (!is_digit(t[i])) return false;
  }
  return true;
}

bool is_date_token(const unsigned char* t, std::size_t begin, std::size_t end) {
  if (end - begin != 8 || !all_digits(t, begin, end)) return false;
  char32_t run[8];
  for (std::size_t k = 0; k < 8; ++k) run[k] = t[begin + k];
  return is_date_run(std::u32string_view(run, 8));
}

bool has_space(const unsigned char* t, std::size_t begin, std::size_t end) {
  return std::memchr(t + begin, ' ', end - begin) != nullptr;
}

// The token that starts at or after `from` in [from, end); false when none.
bool next_token(const unsigned char* t, std::size_t from, std::size_t end, std::size_t& token_begin,
                std::size_t& token_end) {
  while (from < end && !is_alnum(t[from])) ++from;
  if (from == end) return false;
  token_begin = from;
  while (from < end && is_alnum(t[from])) ++from;
  token_end = from;
  return true;
}

void append_token_body(const unsigned char* t, std::size_t begin, std::size_t end,
                       std::uint32_t width, std::string& out) {
  for (std::size_t i = begin; i < end;) {
    const bool digits = is_digit(t[i]);
    std::size_t j = i + 1;
    while (j < end && is_digit(t[j]) == digits) ++j;
    if (digits) {
      append_padded_digits(t + i, j - i, width, out);
    } else if (j - i == 1) {
      out.push_back(static_cast<char>(t[i]));
    } else {
      out.push_back(ascii_upper(static_cast<char>(t[i])));
      for (std::size_t k = i + 1; k < j; ++k) out.push_back(ascii_lower(static_cast<char>(t[k])));
    }
    i = j;
  }
}

// One segment (no ".", "-" or "_"): its tokens side by side, with "_" on the
// side of a date that faces an all-digit token across white space. True when
// it has a token.
bool append_compact_segment(const unsigned char* t, std::size_t begin, std::size_t end,
                            std::uint32_t width, std::string& out) {
  std::size_t cur_begin, cur_end;
  if (!next_token(t, begin, end, cur_begin, cur_end)) return false;
  bool has_previous = false;
  std::size_t prev_begin = 0, prev_end = 0;
  while (true) {
    std::size_t next_begin = 0, next_end = 0;
    const bool has_next = next_token(t, cur_end, end, next_begin, next_end);
    const bool date = is_date_token(t, cur_begin, cur_end);
    if (date && has_previous && all_digits(t, prev_begin, prev_end) &&
        has_space(t, prev_end, cur_begin)) {
      out.push_back('_');
    }
    append_token_body(t, cur_begin, cur_end, width, out);
    if (date && has_next && all_digits(t, next_begin, next_end) &&
        has_space(t, cur_end, next_begin)) {
      out.push_back('_');
    }
    if (!has_next) return true;
    has_previous = true;
    prev_begin = cur_begin;
    prev_end = cur_end;
    cur_begin = next_begin;
    cur_end = next_end;
  }
}

// The title-compact form: the non-empty compact pieces joined by "-", every
// run of "-" written as one.
void append_title_compact_form(const Work& w, std::uint32_t width, std::string& out) {
  const unsigned char* t = w.text;
  const std::size_t start = out.size();
  bool joined_any = false;
  std::size_t piece_begin = 0;
  while (true) {
    const void* dot = std::memchr(t + piece_begin, '.', w.size - piece_begin);
    const std::size_t piece_end =
        dot == nullptr ? w.size
                       : static_cast<std::size_t>(static_cast<const unsigned char*>(dot) - t);
    const std::size_t mark = out.size();
    if (joined_any) push_collapsed(out, start, '-');
    bool non_empty = false;
    std::size_t segment_begin = piece_begin;
    for (std::size_t i = piece_begin; i <= piece_end; ++i) {
      const bool at_end = i == piece_end;
      if (!at_end && t[i] != '-' && t[i] != '_') continue;
      if (i > segment_begin) non_empty |= append_compact_segment(t, segment_begin, i, width, out);
      if (!at_end) {
        push_collapsed(out, start, static_cast<char>(t[i]));
        non_empty = true;
      }
      segment_begin = i + 1;
    }
    if (non_empty) {
      joined_any = true;
    } else {
      out.resize(mark);
    }
    if (dot == nullptr) break;
    piece_begin = piece_end + 1;
  }
}

// "KEEP" in any letter case anywhere from `start`.
bool holds_keep(const std::string& out, std::size_t start) {
  for (std::size_t i = start; i + 4 <= out.size(); ++i) {
    if (ascii_upper(out[i]) == 'K' && ascii_upper(out[i + 1]) == 'E' &&
        ascii_upper(out[i + 2]) == 'E' && ascii_upper(out[i + 3]) == 'P') {
      return true;
    }
  }
  return false;
}

// The cleaned extension (ASCII letters, digits, "_" and "-" after folding, in
// lower case) into `out`, which has room for extension.size() bytes; false
// where the extension is not valid UTF-8 or too long for the buffer.
bool clean_extension(std::string_view extension, char* out, std::size_t& size) {
  if (extension.size() > kFastRoadMaxBytes) return false;
  size = 0;
  for (std::size_t i = 0; i < extension.size();) {
    char32_t c;
    if (!next_scalar(extension, i, c)) return false;
    if (c >= 0x80) c = accent_fold::folded_letter(c);
    if (c != 0 && (text::is_ascii_alnum(c) || c == U'_' || c == U'-')) {
      out[size++] = ascii_lower(static_cast<char>(c));
    }
  }
  return true;
}

}  // namespace

bool append_normalized_stem_fast(std::string_view stem, const Options& options,
                                 std::size_t room_after, std::string& out) {
  Work w;
  if (!read_stem(stem, w)) return false;
  const bool title_compact = options.spaceMode == SpaceMode::kTitleCompact;
  if (w.passes & kBracketPass) rewrite_bracketed_numbers(w);
  if (w.passes & kCommaPass) rewrite_commas(w);
  if (w.passes & kMarkerPass) rewrite_version_markers(w, title_compact);
  if (w.passes & kForbiddenPass) replace_forbidden_and_blank(w);

  // Padding widens each digit run by at most width - 1; the date rule adds at
  // most two "_" to each eight-digit token.
  const std::uint32_t width = options.effectiveNumberPadding;
  const std::size_t padding = width > 1 ? w.digit_runs * (width - 1) : 0;
  const std::size_t dates = title_compact ? w.size / 4 + 2 : 0;
  out.reserve(out.size() + w.size + padding + dates + room_after);
  const std::size_t start = out.size();
  if (title_compact) {
    append_title_compact_form(w, width, out);
  } else {
    append_separator_form(w, options, out);
  }
  if (holds_keep(out, start)) {
    out.resize(start);
    return false;
  }
  return true;
}

bool suggest_name_fast(std::string_view name, bool is_folder, const Options& options,
                       SuggestedName& result) {
  std::string_view stem = name;
  std::string_view extension;
  if (!is_folder) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) {
      stem = name.substr(0, dot);
      extension = name.substr(dot + 1);
    }
  }
  char clean[kFastRoadMaxBytes];
  std::size_t clean_size = 0;
  if (!clean_extension(extension, clean, clean_size)) return false;
  result.name.clear();
  // Room for the device suffix and the dotted extension.
  const std::size_t room_after = clean_size + 8;
  if (!append_normalized_stem_fast(stem, options, room_after, result.name)) return false;
  finish_suggested_name(std::string_view(clean, clean_size), is_folder, options.maxLength, result);
  return true;
}

}  // namespace clarimo::naming_roads
