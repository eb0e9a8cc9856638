/*
 * Writes a stem in title-compact form in layers: the form splits the stem at dots into pieces, a
 * piece splits at "-" and "_" into segments, a segment into tokens of ASCII letters and digits,
 * and a token into letter and digit runs. Each layer appends its parts' results; the form then
 * joins the pieces with "-" and collapses repeated "-".
 */
#include "core/title_compact.hpp"

#include "core/padding.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

using text::ascii_lower;
using text::ascii_upper;

// Half-open bounds [begin, end) of a token within its segment.
struct Token {
  std::size_t begin;
  std::size_t end;
};

bool all_digits(std::u32string_view s) {
  for (char32_t c : s) {
    if (!text::is_ascii_digit(c)) return false;
  }
  return true;
}

bool has_white_space(std::u32string_view s) {
  for (char32_t c : s) {
    if (text::is_white_space(c)) return true;
  }
  return false;
}

// A date keeps a visible boundary towards a plain number only where the user
// had put white space between them; without it the two would read as one.
bool date_meets_number(std::u32string_view segment, const Token& date, const Token& other) {
  std::u32string_view date_text = segment.substr(date.begin, date.end - date.begin);
  std::u32string_view other_text = segment.substr(other.begin, other.end - other.begin);
  if (!is_date_run(date_text) || !all_digits(other_text)) return false;
  // The gap is the text between the two tokens, whichever comes first; in "2024 + 20240131" it is
  // " + ", which holds white space, so the "_" is kept.
  const std::size_t gap_begin = date.begin < other.begin ? date.end : other.end;
  const std::size_t gap_end = date.begin < other.begin ? other.begin : date.begin;
  return has_white_space(segment.substr(gap_begin, gap_end - gap_begin));
}

void append_token_body(std::u32string& out, std::u32string_view token, std::uint32_t width) {
  std::size_t i = 0;
  while (i < token.size()) {
    // Splits the token where letters turn to digits or back; "abc123def" gives "abc", "123" and
    // "def".
    const bool digits = text::is_ascii_digit(token[i]);
    std::size_t j = i + 1;
    while (j < token.size() && text::is_ascii_digit(token[j]) == digits) ++j;
    out.append(title_compact_run(token.substr(i, j - i), digits, width));
    i = j;
  }
}

}  // namespace

std::u32string title_compact_form(std::u32string_view stem, const Options& options) {
  std::u32string joined;
  bool first = true;
  for (const std::u32string& piece : title_compact_pieces(stem, options)) {
    if (!first) joined.push_back(U'-');
    joined.append(piece);
    first = false;
  }
  std::u32string out;
  out.reserve(joined.size());
  // A piece may start or end with its own "-", so joining can make "--": "a-.b" joins to "a--b"
  // and becomes "a-b", while "a_.b" keeps its "_" as "a_-b".
  for (char32_t c : joined) {
    if (c == U'-' && !out.empty() && out.back() == U'-') continue;
    out.push_back(c);
  }
  return out;
}

std::vector<std::u32string> title_compact_pieces(std::u32string_view stem, const Options& options) {
  std::vector<std::u32string> pieces;
  std::size_t begin = 0;
  while (true) {
    const std::size_t dot = stem.find(U'.', begin);
    const std::size_t end = dot == std::u32string_view::npos ? stem.size() : dot;
    std::u32string piece =
        title_compact_piece(stem.substr(begin, end - begin), options.effectiveNumberPadding);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (dot == std::u32string_view::npos) break;
    begin = dot + 1;
  }
  return pieces;
}

std::u32string title_compact_piece(std::u32string_view piece, std::uint32_t width) {
  std::u32string out;
  std::size_t segment_begin = 0;
  // Runs one past the end so that the last segment is flushed.
  for (std::size_t i = 0; i <= piece.size(); ++i) {
    const bool at_end = i == piece.size();
    if (!at_end && piece[i] != U'-' && piece[i] != U'_') continue;
    if (i > segment_begin) {
      out.append(title_compact_segment(piece.substr(segment_begin, i - segment_begin), width));
    }
    // The separator itself is copied, so "__" or "--" inside a piece stays as typed.
    if (!at_end) out.push_back(piece[i]);
    segment_begin = i + 1;
  }
  return out;
}

std::u32string title_compact_segment(std::u32string_view segment, std::uint32_t width) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < segment.size();) {
    // White space, punctuation and non-ASCII letters alike are dropped; they only end a token.
    if (!text::is_ascii_alnum(segment[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < segment.size() && text::is_ascii_alnum(segment[j])) ++j;
    tokens.push_back({i, j});
    i = j;
  }
  std::u32string out;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    // The "_" is written only while the date is the current token, once on each side that faces a
    // number, so "20240131 20240201" gets two, one from each date.
    if (k > 0 && date_meets_number(segment, t, tokens[k - 1])) out.push_back(U'_');
    append_token_body(out, segment.substr(t.begin, t.end - t.begin), width);
    if (k + 1 < tokens.size() && date_meets_number(segment, t, tokens[k + 1])) {
      out.push_back(U'_');
    }
  }
  return out;
}

std::u32string title_compact_run(std::u32string_view run, bool is_digit_run, std::uint32_t width) {
  if (is_digit_run) return pad_digit_runs(run, width);
  std::u32string out(run);
  // A single letter keeps its case, which is why "v3" becomes "v" followed by the padded digits.
  if (out.size() < 2) return out;
  out[0] = ascii_upper(out[0]);
  for (std::size_t i = 1; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
  return out;
}

}  // namespace clarimo
