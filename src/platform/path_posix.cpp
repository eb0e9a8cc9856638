#include <algorithm>

#include "platform/path.hpp"

namespace clarimo::fs {

const char kSeparatorText = '/';

namespace {

template <typename Char>
std::basic_string<Char> joined(std::basic_string_view<Char> folder,
                               std::basic_string_view<Char> name) {
  if (folder.empty()) return std::basic_string<Char>(name);
  std::basic_string<Char> out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (out.back() != kSeparatorText) out.push_back(kSeparatorText);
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

NativeView parent_path(NativeView path) {
  const std::size_t slash = path.rfind(kSeparatorText);
  if (slash == NativeView::npos) return {};
  // The root's own name is its separator.
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view parent_text(std::string_view path) { return parent_path(path); }

std::size_t name_offset(std::string_view path) {
  const std::size_t slash = path.rfind(kSeparatorText);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t path_depth(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), kSeparatorText));
}

bool is_absolute_path_text(std::string_view path) {
  return !path.empty() && path[0] == kSeparatorText;
}

}  // namespace clarimo::fs
