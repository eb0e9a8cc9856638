/*
 * pad_digit_runs gathers digits into a run that push_padded_run pads and clears at each non-digit
 * and at the end. push_padded_run asks is_date_run, which tries two splits through
 * parse_date_parts, built on read_decimal and days_in_month.
 */
#include "core/padding.hpp"

#include "platform/text.hpp"

namespace clarimo {
namespace {

// Reads a run of ASCII digits as a number. Runs here are at most four digits
// long, but a longer one must not overflow, so the value saturates.
bool read_decimal(std::u32string_view digits, std::uint32_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char32_t c : digits) {
    if (!text::is_ascii_digit(c)) return false;
    // Stopping at 100000 keeps a long run from overflowing, and the value still lies above every
    // year, month or day that is accepted.
    if (value < 100000) value = value * 10 + static_cast<std::uint32_t>(c - U'0');
  }
  return true;
}

bool is_leap_year(std::uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::uint32_t days_in_month(std::uint32_t month, std::uint32_t year) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return is_leap_year(year) ? 29 : 28;
    default:
      return 31;
  }
}

}  // namespace

std::u32string pad_digit_runs(std::u32string_view text, std::uint32_t width) {
  if (width <= 1) return std::u32string(text);
  std::u32string output;
  output.reserve(text.size());
  std::u32string run;
  for (char32_t c : text) {
    if (text::is_ascii_digit(c)) {
      run.push_back(c);
    } else {
      push_padded_run(output, run, width);
      output.push_back(c);
    }
  }
  push_padded_run(output, run, width);
  return output;
}

void push_padded_run(std::u32string& output, std::u32string& run, std::uint32_t width) {
  if (run.empty()) return;
  // A run at least `width` long is never tested, so the date check only matters at widths above 8,
  // and width - size cannot underflow.
  if (run.size() < width && !is_date_run(run)) output.append(width - run.size(), U'0');
  output.append(run);
  run.clear();
}

bool is_date_run(std::u32string_view run) {
  if (run.size() != 8) return false;
  for (char32_t c : run) {
    if (!text::is_ascii_digit(c)) return false;
  }
  if (parse_date_parts(run.substr(0, 4), run.substr(4, 2), run.substr(6, 2))) return true;
  // Day first: "31012024" fails year first (3101 is past 2199) and passes here as day 31, month
  // 01, year 2024.
  return parse_date_parts(run.substr(4, 4), run.substr(2, 2), run.substr(0, 2));
}

bool parse_date_parts(std::u32string_view year, std::u32string_view month,
                      std::u32string_view day) {
  std::uint32_t y = 0, m = 0, d = 0;
  if (!read_decimal(year, y) || !read_decimal(month, m) || !read_decimal(day, d)) return false;
  if (y < 1900 || y > 2199) return false;
  if (m < 1 || m > 12) return false;
  // days_in_month is only reached with a month from 1 to 12; 29 February 1900 fails, as 1900 is
  // not a leap year.
  return d >= 1 && d <= days_in_month(m, y);
}

}  // namespace clarimo
