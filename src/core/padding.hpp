// Number padding: every run of ASCII digits in a proposed name gets a minimum
// width by zeros in front of it, except a run of eight digits that reads as a
// calendar date (year first or day first), which keeps its eight digits.
// Pure functions on scalar-value texts; no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace clarimo {

// `text` with every maximal run of ASCII digits padded by `push_padded_run`.
// Widths 0 and 1 return an unchanged copy. Only "0"-"9" are digits; any other
// character (letters, full-width digits) ends a run and is copied as it is.
std::u32string pad_digit_runs(std::u32string_view text, std::uint32_t width);

// Appends `run` (ASCII digits only) to `output`: unchanged when it is at least
// `width` long or is a date (`is_date_run`), otherwise after width - length
// zeros. Empties `run` afterwards; an empty run appends nothing.
void push_padded_run(std::u32string& output, std::u32string& run, std::uint32_t width);

// True only for exactly eight ASCII digits that form a valid date read as
// YYYYMMDD or, failing that, as DDMMYYYY. No other order is tried.
bool is_date_run(std::u32string_view run);

// True when year, month and day (each a non-empty run of ASCII digits, read
// as a decimal number) form a Gregorian date with 1900 <= year <= 2199.
// Anything that is not such a run gives false.
bool parse_date_parts(std::u32string_view year, std::u32string_view month, std::u32string_view day);

}  // namespace clarimo
