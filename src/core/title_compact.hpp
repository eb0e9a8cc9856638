// The title-compact way of writing a stem: words run together, each run of two
// or more letters capitalised, digit runs padded, a dot (or a run of dots)
// between words written as one "-", and the stem's own "-" and "_" kept.
// Pure functions on scalar-value texts; `caseMode` plays no part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"

namespace clarimo {

// The whole form: the non-empty compact pieces of `stem` joined by "-", with
// every run of "-" collapsed to one. Nothing is trimmed; the result holds only
// ASCII letters, ASCII digits, "-" and "_" and may be empty. Reads the padding
// width `effectiveNumberPadding` from `options`.
std::u32string title_compact_form(std::u32string_view stem, const Options& options);

// The compact form of each "."-separated piece of `stem`, in order, leaving
// out every piece whose compact form is empty (dots at the ends or next to each
// other give such pieces).
std::vector<std::u32string> title_compact_pieces(std::u32string_view stem, const Options& options);

// The compact form of one piece (a text without "."): every "-" and "_" stays
// in place and each stretch between them goes through `title_compact_segment`.
std::u32string title_compact_piece(std::u32string_view piece, std::uint32_t width);

// The compact text of one segment (a text without "-", "_" or "."): its tokens
// (maximal runs of ASCII letters and digits) written next to each other, the
// gaps between them dropped, with "_" on the side of an eight-digit date
// (`is_date_run`) that faces an all-digit neighbour token across a gap holding
// white space.
std::u32string title_compact_segment(std::u32string_view segment, std::uint32_t width);

// The compact text of one run: a digit run padded to `width`; one letter as it
// is; two or more letters with the first in ASCII upper case and the rest in
// ASCII lower case.
std::u32string title_compact_run(std::u32string_view run, bool is_digit_run, std::uint32_t width);

}  // namespace clarimo
