// The clash numbering of one folder group: which names its items have
// claimed so far, compared by their Unicode lower case, and the numbered
// form a clashing suggestion gets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_arena.hpp"
#include "core/text_index.hpp"

namespace clarimo {

class FolderClaims {
 public:
  explicit FolderClaims(std::uint32_t max_length) : max_length_(max_length) {}

  // Claims the name for an item whose suggestion is `base`. Returns false
  // when no earlier item of the group claimed `base` in any letter case: the
  // item keeps it. Otherwise writes to `numbered` the first free form
  // stem + "_" + counter (two digits at least) + "." + extension, the stem
  // cut to keep the name within the maximum length where it can, and returns
  // true.
  //
  // Every counter below the one that a suggestion last reached names a
  // claimed form, and claims are never given up, so the next item with the
  // same suggestion goes on from there: numbering n equal suggestions costs
  // n tries, not n * n / 2, and gives the same names.
  bool claim(std::string_view base, bool is_folder, std::string& numbered);

  // Starts the next group: nothing is claimed.
  void clear();

 private:
  // The Unicode lower case of `text`, in `lower_`.
  void lower(std::string_view text);

  std::uint32_t max_length_;
  TextArena texts_;
  TextIndex claimed_;  // the lower case of every claimed name
  // For each suggestion that clashed ("d" or "f" for folder or file, then
  // the suggestion): the first counter not yet known to be taken.
  TextIndex next_counter_;
  std::string lower_;
  std::string key_;
};

}  // namespace clarimo
