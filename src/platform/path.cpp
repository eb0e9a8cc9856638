// The parts of path syntax that every system shares, given its separator;
// path_<system>.cpp names the separator, the folder of a path and the
// absolute forms.
#include "platform/path.hpp"

#include <algorithm>

namespace clarimo::fs {
namespace {

template <typename Char>
std::basic_string<Char> joined(std::basic_string_view<Char> folder,
                               std::basic_string_view<Char> name) {
  if (folder.empty()) return std::basic_string<Char>(name);
  std::basic_string<Char> out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (out.back() != Char(kSeparatorText)) out.push_back(Char(kSeparatorText));
  out += name;
  return out;
}

}  // namespace

NativePath join(const NativePath& folder, const NativePath& name) {
  return joined<NativePath::value_type>(folder, name);
}

std::string join_text(std::string_view folder, std::string_view name) {
  return joined(folder, name);
}

char join_separator(std::string_view folder) {
  return folder.empty() || folder.back() == kSeparatorText ? '\0' : kSeparatorText;
}

std::size_t name_offset(std::string_view path) {
  const std::size_t slash = path.rfind(kSeparatorText);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t path_depth(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), kSeparatorText));
}

}  // namespace clarimo::fs
