#include <gtest/gtest.h>

#include "platform/path.hpp"

namespace clarimo::fs {
namespace {

// A drive's root is the one folder whose name ends in "\": an entry directly
// in it has the root, separator included, as its folder, and a name joins to
// it without a second separator. A share's root has no separator of its own.
TEST(PathWin32Test, FolderLastComponentAndDepth) {
  struct Case {
    std::string_view path;
    std::string_view parent;
    std::string_view last;
    std::size_t depth;
  } cases[] = {
      {R"(\\?\C:\Media\Clips\take1.mov)", R"(\\?\C:\Media\Clips)", "take1.mov", 6},
      {R"(\\?\C:\Users\Ana\Fotos)", R"(\\?\C:\Users\Ana)", "Fotos", 6},
      {R"(\\?\C:\a)", R"(\\?\C:\)", "a", 4},
      {R"(\\?\C:\)", R"(\\?\C:\)", "", 4},
      {R"(C:\a)", R"(C:\)", "a", 1},
      {R"(\\?\UNC\server\share\Fotos)", R"(\\?\UNC\server\share)", "Fotos", 6},
      {R"(Clips\take1.mov)", "Clips", "take1.mov", 1},
      {"a", "", "a", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parent_text(c.path), c.parent) << c.path;
    EXPECT_EQ(c.path.substr(name_offset(c.path)), c.last) << c.path;
    EXPECT_EQ(path_depth(c.path), c.depth) << c.path;
    EXPECT_EQ(join_text(c.path.substr(0, name_offset(c.path)), c.last), c.path) << c.path;
  }
  const NativePath wide = LR"(\\?\C:\a)";
  EXPECT_EQ(parent_path(wide), LR"(\\?\C:\)");
}

TEST(PathWin32Test, JoiningANameToAFolder) {
  struct Case {
    std::string_view folder;
    std::string_view name;
    std::string_view joined;
    char separator;
  } cases[] = {
      {R"(\\?\C:\Media)", R"(Clips\take1.mov)", R"(\\?\C:\Media\Clips\take1.mov)", '\\'},
      {R"(\\?\C:\)", "Fotos", R"(\\?\C:\Fotos)", '\0'},
      {R"(\\?\UNC\server\share)", "Fotos", R"(\\?\UNC\server\share\Fotos)", '\\'},
      {R"(\\?\UNC\server\share\)", "Fotos", R"(\\?\UNC\server\share\Fotos)", '\0'},
      {"", "b", "b", '\0'},
      {"Mis_Fotos", "Viaje_1.jpg", R"(Mis_Fotos\Viaje_1.jpg)", '\\'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_text(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    EXPECT_EQ(join_separator(c.folder), c.separator) << c.folder;
  }
  EXPECT_EQ(join(LR"(\\?\C:\)", L"a"), LR"(\\?\C:\a)");
}

// The absolute forms the root check takes, and the ones it refuses.
TEST(PathWin32Test, AbsolutePaths) {
  struct Case {
    std::string_view path;
    bool absolute;
  } cases[] = {
      {R"(C:\Users\Ana\Fotos)", true},
      {"c:/users/ana/fotos", true},
      {R"(C:\)", true},
      {"C:/", true},
      {R"(\\server\share)", true},
      {R"(\\server\share\Fotos)", true},
      {"//server/share/Fotos", true},
      {R"(\\server/share)", true},
      {R"(\\.\C:\Fotos)", true},
      {R"(\\?\C:\Users\Ana\Fotos)", true},
      {R"(\\?\UNC\server\share\Fotos)", true},
      {R"(Fotos\2024)", false},
      {"C:Fotos", false},
      {R"(\Fotos)", false},
      {"/C:/Fotos", false},
      {R"(\\server)", false},
      {R"(\\server\)", false},
      {R"(\\\share)", false},
      {"C:", false},
      {"1:/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute_path_text(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace clarimo::fs
