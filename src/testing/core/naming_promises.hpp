// What every proposed name promises, checked on generated names by the
// property test and the fuzzer: only ASCII letters, digits, "-" and "_", one
// "." before a non-empty extension, a non-empty stem, no bare device name,
// and the length limit whenever the extension leaves room for it.
#pragma once

#include <cstdint>
#include <string>

#include "core/naming.hpp"

namespace clarimo::naming_promises {

inline bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

inline bool is_device(std::string stem) {
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static const char* const kDevices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (const char* d : kDevices) {
    if (stem == d) return true;
  }
  return false;
}

// Empty when the name keeps every promise, else what it breaks.
inline std::string broken_promise(const SuggestedName& got, bool is_folder,
                                  std::uint32_t max_length) {
  const std::string& name = got.name;
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) {
    return "more than one dot";
  }
  if (is_folder && dot != std::string::npos) return "a dot in a folder name";
  std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty()) return "empty stem";
  if (dot != std::string::npos && extension.empty()) return "dot without extension";
  for (char c : name) {
    if (c != '.' && !is_name_char(c)) return "character outside the name set";
  }
  // A device name keeps its suffix, which alone may take the name past the limit.
  bool suffixed = false;
  for (const std::string suffix : {"_file", "_folder"}) {
    if (stem.size() > suffix.size() && stem.ends_with(suffix) &&
        is_device(stem.substr(0, stem.size() - suffix.size()))) {
      stem.resize(stem.size() - suffix.size());
      suffixed = true;
      break;
    }
  }
  if (!suffixed && is_device(stem)) return "a device name without its suffix";
  const std::size_t dotted = extension.empty() ? 0 : extension.size() + 1;
  if (dotted < max_length && stem.size() + dotted > max_length) return "longer than maxLength";
  if (got.lengthTrimmed) {
    const std::size_t kept = max_length > dotted ? max_length - dotted : 1;
    if (stem.size() != kept) return "cut to the wrong length";
  }
  return {};
}

}  // namespace clarimo::naming_promises
