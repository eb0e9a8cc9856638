#include <gtest/gtest.h>

#include "platform/path.hpp"

namespace clarimo::fs {
namespace {

// The root is the one folder whose name ends in the separator: an entry
// directly in it has "/" as its folder, and a name joins to it without a
// second separator.
TEST(PathTest, FolderLastComponentAndDepth) {
  struct Case {
    std::string_view path;
    std::string_view parent;
    std::string_view last;
    std::size_t depth;
  } cases[] = {
      {"/", "/", "", 1},      {"/a", "/", "a", 1},
      {"/a/b", "/a", "b", 2}, {"/a/b/c.txt", "/a/b", "c.txt", 3},
      {"a", "", "a", 0},      {"a/b", "a", "b", 1},
      {"", "", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parent_text(c.path), c.parent) << c.path;
    EXPECT_EQ(parent_path(c.path), c.parent) << c.path;
    EXPECT_EQ(c.path.substr(name_offset(c.path)), c.last) << c.path;
    EXPECT_EQ(path_depth(c.path), c.depth) << c.path;
    // The folder part and the last component give the path back.
    EXPECT_EQ(join_text(c.path.substr(0, name_offset(c.path)), c.last), c.path) << c.path;
  }
}

TEST(PathTest, JoiningANameToAFolder) {
  struct Case {
    std::string_view folder;
    std::string_view name;
    std::string_view joined;
    char separator;
  } cases[] = {
      {"/", "a", "/a", '\0'}, {"/a", "b", "/a/b", '/'},   {"/a/", "b", "/a/b", '\0'},
      {"", "b", "b", '\0'},   {"rel", "b", "rel/b", '/'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_text(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    EXPECT_EQ(join(NativePath(c.folder), NativePath(c.name)), c.joined) << c.folder;
    EXPECT_EQ(join_separator(c.folder), c.separator) << c.folder;
  }
}

}  // namespace
}  // namespace clarimo::fs
