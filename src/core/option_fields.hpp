// The fields of Options, each once: its key and its member, in declared
// order. The result text, the record value, the run record and the decoder
// all walk this one list, so a field added or renamed here reaches them all;
// the decoder's length checks of the array form are counted from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/records.hpp"

namespace clarimo {

struct OptionField {
  std::string_view key;
  std::variant<CaseMode Options::*, SpaceMode Options::*, NumberPaddingMode Options::*,
               bool Options::*, std::uint32_t Options::*>
      member;
  // A map that lacks it does not decode.
  bool required = false;
  // Any JSON value decodes, resolved to the padding width it asks for;
  // otherwise a number must be a u32.
  bool any_value = false;
};

inline constexpr std::array<OptionField, 10> kOptionFields = {{
    {"caseMode", &Options::caseMode, true},
    {"ignoreHiddenSystem", &Options::ignoreHiddenSystem, true},
    {"filesOnly", &Options::filesOnly, false},
    {"ignoreSubfolders", &Options::ignoreSubfolders, false},
    {"hidePaths", &Options::hidePaths, false},
    {"spaceMode", &Options::spaceMode, true},
    {"numberPaddingMode", &Options::numberPaddingMode, true},
    {"numberPadding", &Options::numberPadding, true, true},
    {"maxLength", &Options::maxLength, true},
    {"effectiveNumberPadding", &Options::effectiveNumberPadding, false},
}};

// The same fields with their keys in byte order, as the run record lists them.
inline constexpr std::array<OptionField, 10> kOptionFieldsByKey = [] {
  std::array<OptionField, 10> fields = kOptionFields;
  std::sort(fields.begin(), fields.end(),
            [](const OptionField& a, const OptionField& b) { return a.key < b.key; });
  return fields;
}();

}  // namespace clarimo
