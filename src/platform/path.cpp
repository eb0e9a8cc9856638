// The parts of path syntax that every system shares, given its separator;
// path_<system>.cpp names the separator, the folder of a path and the
// absolute forms.
#include "platform/path.hpp"

#include <algorithm>

namespace clarimo::fs {
namespace {

// With an empty folder the name is returned alone, which also keeps out.back() from ever reading
// an empty string; otherwise one separator goes between unless the folder already ends with one,
// so "/a" + "b" gives "/a/b" and "/" + "a" gives "/a".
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

// Makes the same choice as joined: "/a" gives the separator, while "/" and "" give '\0'.
char join_separator(std::string_view folder) {
  return folder.empty() || folder.back() == kSeparatorText ? '\0' : kSeparatorText;
}

// For "/a/b" the last separator is at 2, so the name begins at 3; "a" gives 0 and "/" gives 1, an
// empty name.
std::size_t name_offset(std::string_view path) {
  const std::size_t slash = path.rfind(kSeparatorText);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// "/" and "/a" both count 1, and a relative "a" counts 0.
std::size_t path_depth(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), kSeparatorText));
}

std::optional<BelowRoot> split_below_root(NativeView root, NativeView path) {
  using Char = NativeView::value_type;
  const Char separator = Char(kSeparatorText);
  // For root "/r" and path "/r/x/y", below becomes 3, so the relative part is "x/y", with folder
  // "x" and name "y"; path "/rx" fails, because a separator must follow a root that lacks one.
  if (root.empty() || !path.starts_with(root)) return std::nullopt;
  std::size_t below = root.size();
  if (root.back() != separator) {
    if (path.size() <= below || path[below] != separator) return std::nullopt;
    ++below;
  }
  const NativeView relative = path.substr(below);
  const std::size_t cut = relative.rfind(separator);
  BelowRoot out;
  if (cut != NativeView::npos) out.folder = relative.substr(0, cut);
  out.name = cut == NativeView::npos ? relative : relative.substr(cut + 1);
  // Empty, "." or "..": nothing but at most two dots.
  if (out.name.size() <= 2 && out.name.find_first_not_of(Char('.')) == NativeView::npos)
    return std::nullopt;
  return out;
}

}  // namespace clarimo::fs
