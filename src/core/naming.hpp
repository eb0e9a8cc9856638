// The proposed name of one entry: split into stem and extension, normalise
// the stem, clean the extension, apply the length limit and keep the name
// clear of the Windows device names. Pure functions: no state, no disk.
#pragma once

#include <string>
#include <string_view>

#include "core/records.hpp"

namespace clarimo {

struct NameParts {
  std::string stem;
  std::string extension;  // without its dot; empty when there is none
};

struct SuggestedName {
  std::string name;
  bool lengthTrimmed = false;
};

// A folder is all stem. A file splits at its last "." unless that dot is the
// first character.
NameParts split_name(std::string_view name, bool is_folder);

// The proposed name for `name` under normalised `options`, and whether the
// length limit cut it.
SuggestedName suggest_name(std::string_view name, bool is_folder, const Options& options);

}  // namespace clarimo
