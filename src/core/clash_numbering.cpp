/*
 * Implements FolderClaims. Each claim lowers the suggestion into lower_ and records it in claimed_
 * if no earlier item took it; otherwise it builds numbered forms, resuming the counter kept in
 * next_counter_, until one whose lower case is unclaimed. Index keys come through texts_.copy, and
 * clear resets both indexes and the arena together.
 */
#include "core/clash_numbering.hpp"

#include <charconv>

#include "core/naming.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

// The first `count` scalar values of a UTF-8 text.
std::string_view first_chars(std::string_view utf8, std::size_t count) {
  // Steps over one lead byte, then its continuation bytes (10xxxxxx), so a cut never splits a
  // character: for "éa" with count 1, pos passes C3 and A9 and stops at 2, giving "é".
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < utf8.size(); ++n) {
    ++pos;
    while (pos < utf8.size() && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80) ++pos;
  }
  return utf8.substr(0, pos);
}

}  // namespace

void FolderClaims::lower(std::string_view text) {
  // An all-ASCII check decides between the cheap byte-wise lowering and text::unicode_lower.
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (!ascii) {
    lower_ = text::unicode_lower(text);
    return;
  }
  // Nearly every name: the lower case of ASCII needs no ICU round trip, nor
  // a new text.
  lower_.assign(text);
  for (char& c : lower_) c = text::ascii_lower(c);
}

bool FolderClaims::claim(std::string_view base, bool is_folder, std::string& numbered) {
  lower(base);
  if (!claimed_.find(lower_)) {
    claimed_.insert(texts_.copy(lower_), 0);
    return false;
  }
  // The 'd'/'f' prefix keeps a folder and a file with the same suggestion on separate counters,
  // since split_name treats them differently.
  key_.assign(1, is_folder ? 'd' : 'f');
  key_.append(base);
  std::uint32_t* reached = next_counter_.find(key_);
  std::uint32_t counter = reached ? *reached : 1;

  const NameParts parts = split_name(base, is_folder);
  const std::string dotted = parts.extension.empty() ? "" : "." + parts.extension;
  const std::size_t dotted_chars = text::char_count(dotted);
  do {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    // The underscore plus at least two digits: counter 5 gives "_05" (3 chars), counter 123 gives
    // "_123" (4).
    const std::size_t suffix_chars = 1 + (count < 2 ? 2 : count);
    const std::size_t used = dotted_chars + suffix_chars;
    // With max_length_ 10 and ".txt" (4 chars) plus "_01" (3), room is 3 and stem "holiday" gives
    // "hol_01.txt".
    std::size_t room = max_length_ > used ? max_length_ - used : 0;
    // When the extension and suffix alone reach the limit, one stem character is still kept and
    // the name runs over the maximum.
    if (room == 0) room = 1;
    numbered.assign(first_chars(parts.stem, room));
    numbered.push_back('_');
    if (count < 2) numbered.push_back('0');
    numbered.append(digits, count);
    numbered.append(dotted);
    lower(numbered);
    ++counter;
  } while (claimed_.find(lower_));
  claimed_.insert(texts_.copy(lower_), 0);

  // counter is already one past the form just claimed, so the next clash of this key starts at the
  // first untried number.
  if (reached) {
    *reached = counter;
  } else {
    next_counter_.insert(texts_.copy(key_), counter);
  }
  return true;
}

void FolderClaims::clear() {
  claimed_.clear();
  next_counter_.clear();
  texts_.clear();
}

}  // namespace clarimo
