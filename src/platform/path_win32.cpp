#include "platform/path.hpp"

namespace clarimo::fs {

const char kSeparatorText = '\\';

namespace {

template <typename Char>
std::basic_string_view<Char> parent_of(std::basic_string_view<Char> path) {
  const std::size_t slash = path.rfind(Char(kSeparatorText));
  if (slash == std::basic_string_view<Char>::npos) return {};
  // A drive's root keeps its separator (C:\, \\?\C:\): without it, C: would
  // name the drive's current folder.
  if (slash > 0 && path[slash - 1] == Char(':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

bool is_slash(char c) { return c == '\\' || c == '/'; }

}  // namespace

NativeView parent_path(NativeView path) { return parent_of(path); }

std::string_view parent_text(std::string_view path) { return parent_of(path); }

bool is_absolute_path_text(std::string_view path) {
  // A drive with its root: C:\ or C:/.
  if (path.size() >= 3 &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && is_slash(path[2]))
    return true;
  if (path.size() < 2 || !is_slash(path[0]) || !is_slash(path[1])) return false;
  // The device and extended-length prefixes.
  if (path.starts_with("\\\\.\\") || path.starts_with("\\\\?\\")) return true;
  // A network share: \\server\share, with either kind of slash.
  const std::size_t server_end = path.find_first_of("\\/", 2);
  if (server_end == std::string_view::npos || server_end == 2) return false;
  return server_end + 1 < path.size() && !is_slash(path[server_end + 1]);
}

}  // namespace clarimo::fs
