// Any bytes as a name, under any normalised options: the proposed name must
// still be made of the name characters, keep a stem, and stay within
// maxLength unless its extension alone is too long or a device suffix was
// added. Aborts on the first broken promise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/naming.hpp"

namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool is_device(std::string stem) {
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

[[noreturn]] void fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "broken promise: %s (proposed \"%s\")\n", what, name.c_str());
  std::abort();
}

void check(const clarimo::SuggestedName& got, bool is_folder, std::uint32_t max_length) {
  const std::string& name = got.name;
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) {
    fail("more than one dot", name);
  }
  if (is_folder && dot != std::string::npos) fail("a dot in a folder name", name);
  std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty()) fail("empty stem", name);
  if (dot != std::string::npos && extension.empty()) fail("dot without extension", name);
  for (char c : name) {
    if (c != '.' && !is_name_char(c)) fail("character outside the name set", name);
  }
  bool suffixed = false;
  for (const std::string suffix : {"_file", "_folder"}) {
    if (stem.size() > suffix.size() && stem.ends_with(suffix) &&
        is_device(stem.substr(0, stem.size() - suffix.size()))) {
      stem.resize(stem.size() - suffix.size());
      suffixed = true;
      break;
    }
  }
  if (!suffixed && is_device(stem)) fail("a device name without its suffix", name);
  const std::size_t dotted = extension.empty() ? 0 : extension.size() + 1;
  if (dotted < max_length && stem.size() + dotted > max_length) {
    fail("longer than maxLength", name);
  }
  if (got.lengthTrimmed && stem.size() != (max_length > dotted ? max_length - dotted : 1)) {
    fail("cut to the wrong length", name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Three bytes choose the options, the rest is the name.
  if (size < 3) return 0;
  static const char* const kCaseModes[] = {"preserve", "upper", "lower"};
  static const char* const kSpaceModes[] = {"underscore", "dash", "titleCompact"};
  clarimo::Options options;
  options.caseMode = kCaseModes[data[0] % 3];
  options.spaceMode = kSpaceModes[(data[0] / 3) % 3];
  const bool is_folder = (data[0] / 9) % 2 == 1;
  options.effectiveNumberPadding = 1 + data[1] % 12;
  options.maxLength = 12 + data[2] % 229;
  const std::string_view name(reinterpret_cast<const char*>(data + 3), size - 3);
  check(clarimo::suggest_name(name, is_folder, options), is_folder, options.maxLength);
  return 0;
}
