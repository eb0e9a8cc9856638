/*
 * Supplies the POSIX side of path syntax: '/' as the separator, the parent of a path, where the
 * root keeps its own slash, and the absolute test.
 */
#include "platform/path.hpp"

namespace clarimo::fs {

const char kSeparatorText = '/';

NativeView parent_path(NativeView path) {
  const std::size_t slash = path.rfind(kSeparatorText);
  if (slash == NativeView::npos) return {};
  // The root's own name is its separator.
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view parent_text(std::string_view path) { return parent_path(path); }

bool is_absolute_path_text(std::string_view path) {
  return !path.empty() && path[0] == kSeparatorText;
}

}  // namespace clarimo::fs
