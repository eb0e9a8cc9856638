#include "core/stem.hpp"

#include <string>
#include <vector>

#include "core/accent_fold.hpp"
#include "core/naming_roads.hpp"
#include "core/padding.hpp"
#include "core/title_compact.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

using accent_fold::folded_letter;
using accent_fold::is_combining_mark;
using text::ascii_lower;
using text::ascii_upper;
using text::is_ascii_alnum;
using text::is_ascii_digit;
using text::is_ascii_letter;
using text::is_white_space;

// Placeholder tokens. The protected letters travel through the case step as
// plain ASCII so that the case step can run over the whole text blindly.
//
// The tokens are not escaped from the name: a name that already holds one is
// read back as if the step had put it there, so "a b SLKEEP0LS.txt" becomes
// "a_b_a.txt" (the token takes the first protected letter) and a token whose
// number has no saved letter stays as written. That is the naming rule as it
// is meant to be, and replies and run records depend on it: do not guard the
// tokens with a character no name can hold.
constexpr std::u32string_view kUpperMarkerStart = U"VUKEEP";
constexpr std::u32string_view kUpperMarkerEnd = U"VU";
constexpr std::u32string_view kLowerMarkerStart = U"VLKEEP";
constexpr std::u32string_view kLowerMarkerEnd = U"LV";
constexpr std::u32string_view kSingleStart = U"SLKEEP";
constexpr std::u32string_view kSingleEnd = U"LS";
constexpr std::u32string_view kVStart = U"VLCASEKEEP";
constexpr std::u32string_view kVEnd = U"LV";

bool matches_at(std::u32string_view text, std::size_t pos, std::u32string_view token) {
  if (pos > text.size() || text.size() - pos < token.size()) return false;
  for (std::size_t k = 0; k < token.size(); ++k) {
    if (ascii_upper(text[pos + k]) != ascii_upper(token[k])) return false;
  }
  return true;
}

std::size_t find_from(std::u32string_view text, std::u32string_view token, std::size_t pos) {
  for (; pos + token.size() <= text.size(); ++pos) {
    if (matches_at(text, pos, token)) return pos;
  }
  return std::u32string_view::npos;
}

void append_ascii(std::u32string& out, std::string_view ascii) {
  for (char c : ascii) out.push_back(static_cast<unsigned char>(c));
}

void append_placeholder(std::u32string& out, std::u32string_view start, std::size_t index,
                        std::u32string_view end) {
  out.append(start);
  append_ascii(out, std::to_string(index));
  out.append(end);
}

// "(12)" becomes "_12" glued to the word before it, so "Foto (2)" reads as one
// name with a number rather than a word and a stray bracket.
void rewrite_bracketed_numbers(std::u32string_view in, std::u32string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'(') {
      std::size_t j = i + 1;
      while (j < in.size() && is_ascii_digit(in[j])) ++j;
      if (j > i + 1 && j < in.size() && in[j] == U')') {
        while (!out.empty() && is_white_space(out.back())) out.pop_back();
        out.push_back(U'_');
        out.append(in.substr(i + 1, j - i - 1));
        i = j;
        continue;
      }
    }
    out.push_back(in[i]);
  }
}

// White space before a comma vanishes, white space after it stays.
void rewrite_commas(std::u32string_view in, std::u32string& out) {
  // The white space seen since the last other character: in.substr(i - held, held).
  std::size_t held = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (is_white_space(c)) {
      ++held;
    } else if (c == U',') {
      held = 0;
      out.push_back(U'-');
    } else {
      if (held > 0) out.append(in.substr(i - held, held));
      held = 0;
      out.push_back(c);
    }
  }
  if (held > 0) out.append(in.substr(in.size() - held, held));
}

// "v 2", "V.3" or "v2" after a non-alphanumeric become one marker. In the
// separator forms the marker is a placeholder so that the case step leaves its
// letter alone.
void rewrite_version_markers(std::u32string_view in, bool title_compact, std::u32string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if ((c == U'v' || c == U'V') && i + 1 < in.size()) {
      const bool gap = is_white_space(in[i + 1]) || in[i + 1] == U'.';
      std::size_t j = i + 1;
      while (j < in.size() && (is_white_space(in[j]) || in[j] == U'.')) ++j;
      std::size_t k = j;
      while (k < in.size() && is_ascii_digit(in[k])) ++k;
      const bool left_ok = i == 0 || gap || !is_ascii_alnum(in[i - 1]);
      if (k > j && left_ok) {
        std::u32string_view digits = in.substr(j, k - j);
        if (title_compact) {
          out.push_back(c);
          out.append(digits);
        } else {
          out.append(c == U'V' ? kUpperMarkerStart : kLowerMarkerStart);
          out.append(digits);
          out.append(c == U'V' ? kUpperMarkerEnd : kLowerMarkerEnd);
        }
        i = k - 1;
        continue;
      }
    }
    out.push_back(c);
  }
}

bool is_forbidden(char32_t c) {
  return c == U'*' || c == U'/' || c == U':' || c == U'\\' || c == U'|';
}

void replace_forbidden(std::u32string_view in, std::u32string& out) {
  for (char32_t c : in) {
    if (is_forbidden(c)) {
      if (out.empty() || out.back() != U'-') out.push_back(U'-');
    } else {
      out.push_back(c);
    }
  }
}

void blank_other_characters(std::u32string& s) {
  for (char32_t& c : s) {
    if (c == U'"' || c == U'<' || c == U'>' || c == U'?' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      c = U' ';
    }
  }
}

void map_and_collapse(std::u32string_view in, char32_t sep, std::u32string& out) {
  for (char32_t c : in) {
    char32_t mapped;
    if (is_white_space(c)) {
      mapped = sep;
    } else if (c == U'.') {
      mapped = U'-';
    } else if (is_ascii_alnum(c) || c == U'-' || c == U'_') {
      mapped = c;
    } else {
      mapped = sep;
    }
    if (mapped == sep && !out.empty() && out.back() == sep) continue;
    out.push_back(mapped);
  }
}

void trim_separator(std::u32string& s, char32_t sep) {
  auto trimmed = [sep](char32_t c) { return c == sep || c == U'.' || is_white_space(c); };
  std::size_t b = 0, e = s.size();
  while (b < e && trimmed(s[b])) ++b;
  while (e > b && trimmed(s[e - 1])) --e;
  s.erase(e);
  s.erase(0, b);
}

void protect_single_letters(std::u32string_view in, std::u32string& saved, std::u32string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const bool letter_before = i > 0 && is_ascii_letter(in[i - 1]);
    const bool letter_after = i + 1 < in.size() && is_ascii_letter(in[i + 1]);
    if (is_ascii_letter(in[i]) && !letter_before && !letter_after) {
      append_placeholder(out, kSingleStart, saved.size(), kSingleEnd);
      saved.push_back(in[i]);
    } else {
      out.push_back(in[i]);
    }
  }
}

void protect_v_before_digit(std::u32string_view in, std::u32string& saved, std::u32string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if ((in[i] == U'v' || in[i] == U'V') && i + 1 < in.size() && is_ascii_digit(in[i + 1])) {
      append_placeholder(out, kVStart, saved.size(), kVEnd);
      saved.push_back(in[i]);
    } else {
      out.push_back(in[i]);
    }
  }
}

void apply_case(std::u32string& s, CaseMode case_mode) {
  if (case_mode == CaseMode::kUpper) {
    for (char32_t& c : s) c = ascii_upper(c);
  } else if (case_mode == CaseMode::kLower) {
    for (char32_t& c : s) c = ascii_lower(c);
  }
}

// Reads "+"? digits as an index. A value too large for any list saturates,
// which still fails the bound check.
bool read_index(std::u32string_view s, std::size_t& value) {
  if (!s.empty() && s[0] == U'+') s.remove_prefix(1);
  if (s.empty()) return false;
  constexpr std::size_t kCap = std::size_t{1} << 40;
  value = 0;
  for (char32_t c : s) {
    if (!is_ascii_digit(c)) return false;
    if (value < kCap) value = value * 10 + static_cast<std::size_t>(c - U'0');
  }
  return true;
}

void fold_accents_in_place(std::u32string& s) {
  std::size_t kept = 0;
  for (char32_t c : s) {
    if (is_combining_mark(c)) continue;
    const char32_t base = folded_letter(c);
    s[kept++] = base != 0 ? base : c;
  }
  s.resize(kept);
}

// Appends `text` with every placeholder `start` + index + `end` (tokens
// compared without regard to ASCII case; the index one or more ASCII digits, a
// leading "+" accepted) replaced by saved[index]. A start token without a later
// end token, with something other than a number before it, or with an index
// past the end of `saved` is copied as it stands. (After the map step no "+"
// is left in the text; the sign is part of reading a number all the same.)
void append_restored_placeholders(std::u32string_view text, std::u32string_view start,
                                  std::u32string_view end, std::u32string_view saved,
                                  std::u32string& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (matches_at(text, i, start)) {
      const std::size_t number_begin = i + start.size();
      const std::size_t end_pos = find_from(text, end, number_begin);
      std::size_t index = 0;
      if (end_pos != std::u32string_view::npos &&
          read_index(text.substr(number_begin, end_pos - number_begin), index) &&
          index < saved.size()) {
        out.push_back(saved[index]);
        i = end_pos + end.size();
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
}

// Appends `text` with every "VUKEEP" + digits + "VU" written as "V" + digits
// and every "VLKEEP" + digits + "LV" as "v" + digits (tokens compared without
// regard to ASCII case). Anything else is copied.
void append_restored_version_markers(std::u32string_view text, std::u32string& out) {
  struct Marker {
    std::u32string_view start;
    std::u32string_view end;
    char32_t letter;
  };
  static constexpr Marker kMarkers[] = {{kUpperMarkerStart, kUpperMarkerEnd, U'V'},
                                        {kLowerMarkerStart, kLowerMarkerEnd, U'v'}};
  std::size_t i = 0;
  while (i < text.size()) {
    bool restored = false;
    for (const Marker& m : kMarkers) {
      if (!matches_at(text, i, m.start)) continue;
      const std::size_t digits_begin = i + m.start.size();
      std::size_t j = digits_begin;
      while (j < text.size() && is_ascii_digit(text[j])) ++j;
      if (j == digits_begin || !matches_at(text, j, m.end)) continue;
      out.push_back(m.letter);
      out.append(text.substr(digits_begin, j - digits_begin));
      i = j + m.end.size();
      restored = true;
      break;
    }
    if (!restored) {
      out.push_back(text[i]);
      ++i;
    }
  }
}

// One step of the pipeline: `step` reads `text` and appends its result to
// `scratch`, emptied first; the result then becomes `text`. The two buffers
// take turns, so a whole pipeline allocates only while they grow.
template <typename Step>
void rewrite(std::u32string& text, std::u32string& scratch, Step step) {
  scratch.clear();
  step(std::u32string_view(text), scratch);
  text.swap(scratch);
}

}  // namespace

std::u32string fold_accents(std::u32string_view text) {
  std::u32string out(text);
  fold_accents_in_place(out);
  return out;
}

std::string naming_roads::normalize_stem_general(std::string_view stem, const Options& options) {
  using View = std::u32string_view;
  const bool title_compact = options.spaceMode == SpaceMode::kTitleCompact;
  std::u32string s = text::decode_utf8(stem);
  std::u32string scratch;
  scratch.reserve(s.size());
  fold_accents_in_place(s);
  rewrite(s, scratch, rewrite_bracketed_numbers);
  rewrite(s, scratch, rewrite_commas);
  rewrite(s, scratch,
          [&](View in, std::u32string& out) { rewrite_version_markers(in, title_compact, out); });
  rewrite(s, scratch, replace_forbidden);
  blank_other_characters(s);

  if (title_compact) {
    s = title_compact_form(s, options);
  } else {
    const char32_t sep = options.spaceMode == SpaceMode::kDash ? U'-' : U'_';
    rewrite(s, scratch, [&](View in, std::u32string& out) { map_and_collapse(in, sep, out); });
    trim_separator(s, sep);
    std::u32string single_letters;
    std::u32string v_letters;
    rewrite(s, scratch,
            [&](View in, std::u32string& out) { protect_single_letters(in, single_letters, out); });
    rewrite(s, scratch,
            [&](View in, std::u32string& out) { protect_v_before_digit(in, v_letters, out); });
    apply_case(s, options.caseMode);
    // With nothing saved no placeholder can be restored: the step would copy
    // the text as it is.
    if (!v_letters.empty()) {
      rewrite(s, scratch, [&](View in, std::u32string& out) {
        append_restored_placeholders(in, kVStart, kVEnd, v_letters, out);
      });
    }
    if (!single_letters.empty()) {
      rewrite(s, scratch, [&](View in, std::u32string& out) {
        append_restored_placeholders(in, kSingleStart, kSingleEnd, single_letters, out);
      });
    }
    // Widths 0 and 1 leave the text as it is.
    if (options.effectiveNumberPadding > 1) s = pad_digit_runs(s, options.effectiveNumberPadding);
  }
  rewrite(s, scratch, append_restored_version_markers);
  return text::encode_utf8(s);
}

std::string normalize_stem(std::string_view stem, const Options& options) {
  std::string out;
  if (naming_roads::append_normalized_stem_fast(stem, options, 0, out)) return out;
  return naming_roads::normalize_stem_general(stem, options);
}

}  // namespace clarimo
