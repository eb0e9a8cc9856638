// How the naming fuzz targets read their input: three bytes choose the
// normalised options and whether the entry is a folder, the rest is the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/records.hpp"

namespace clarimo::testing {

struct FuzzNameCase {
  Options options;
  bool is_folder = false;
  std::string_view name;
};

// False for an input too short to hold the three bytes.
inline bool read_fuzz_name_case(const std::uint8_t* data, std::size_t size, FuzzNameCase& out) {
  if (size < 3) return false;
  static const CaseMode kCaseModes[] = {CaseMode::kPreserve, CaseMode::kUpper, CaseMode::kLower};
  static const SpaceMode kSpaceModes[] = {SpaceMode::kUnderscore, SpaceMode::kDash,
                                          SpaceMode::kTitleCompact};
  out.options = Options();
  out.options.caseMode = kCaseModes[data[0] % 3];
  out.options.spaceMode = kSpaceModes[(data[0] / 3) % 3];
  out.is_folder = (data[0] / 9) % 2 == 1;
  out.options.effectiveNumberPadding = 1 + data[1] % 12;
  out.options.maxLength = 12 + data[2] % 229;
  out.name = std::string_view(reinterpret_cast<const char*>(data + 3), size - 3);
  return true;
}

}  // namespace clarimo::testing
