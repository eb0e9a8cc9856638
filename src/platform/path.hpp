// The syntax of paths on this system: the separator, joining a name to a
// folder, the folder and the last component of a path, and its depth. The
// same rules hold for native paths and for the UTF-8 path texts of records,
// which are written with the same separator. Pure: nothing here reaches the
// disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clarimo::fs {

// A path or a name as the system takes it, and a view of one.
using NativePath = std::filesystem::path::string_type;
using NativeView = std::basic_string_view<NativePath::value_type>;

// The separator between the components of native paths and of the path
// texts in records.
extern const char kSeparatorText;

// `folder` and `name` with one separator between them, none added after a
// folder that already ends with one; `name` alone after an empty folder.
NativePath join(const NativePath& folder, const NativePath& name);
std::string join_text(std::string_view folder, std::string_view name);

// What join_text puts between `folder` and a name: kSeparatorText, or '\0'
// (nothing) when `folder` is empty or already ends with a separator.
char join_separator(std::string_view folder);

// The folder that holds the entry at `path`: the path before its last
// separator, or the root itself (separator included) for an entry directly
// in a root. Empty for a path of one component.
NativeView parent_path(NativeView path);
std::string_view parent_text(std::string_view path);

// Where the last component of a path text begins: the path up to that offset
// is what join_text puts before a name in the same folder. 0 for a path of
// one component.
std::size_t name_offset(std::string_view path);

// The number of separators in a path text: deeper entries count more.
std::size_t path_depth(std::string_view path);

// Whether the text is an absolute path of this system.
bool is_absolute_path_text(std::string_view path);

// An entry's path below a root, cut into the folder that holds it (empty for
// an entry directly in the root) and its name: views into the path given.
struct BelowRoot {
  NativeView folder;
  NativeView name;
};

// `path` is `root`, one separator unless the root ends with one, then the
// entry's path below the root. Empty when it is not, and when the name is
// empty, "." or "..".
std::optional<BelowRoot> split_below_root(NativeView root, NativeView path);

}  // namespace clarimo::fs
