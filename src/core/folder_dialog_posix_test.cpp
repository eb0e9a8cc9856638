#include "core/folder_dialog.hpp"

#include <string>

#include <gtest/gtest.h>

namespace clarimo {
namespace {

// The dialog program is replaced by small shell scripts that behave as the
// chooser does: print a path, print nothing, fail.
TEST(FolderDialogTest, OutputExitCodeAndTrimming) {
  struct Case {
    const char* label;
    const char* script;
    std::string root;
  } cases[] = {
      {"chosen path without its line break", "printf '/home/ana/Mis fotos\\n'",
       "/home/ana/Mis fotos"},
      {"white space around removed, inside kept", "printf ' \\t/a  b \\r\\n\\n'", "/a  b"},
      {"cancel prints nothing", "exit 0", ""},
      {"cancel with exit code 1", "exit 1", ""},
      {"non-zero exit drops the output", "printf '/x\\n'; exit 5", ""},
      {"standard error is never looked at", "printf '/x\\n'; echo 'Gtk-WARNING' >&2", "/x"},
      {"bytes that are not UTF-8 are replaced", "printf '/caf\\351\\n'", "/caf\uFFFD"},
      {"killed by a signal", "printf '/x\\n'; kill -9 $$", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(select_folder_with({"sh", "-c", c.script}).root, c.root) << c.label;
}

TEST(FolderDialogTest, MissingProgramGivesAnEmptyRoot) {
  EXPECT_EQ(select_folder_with({"clarimo-no-such-dialog"}).root, "");
}

}  // namespace
}  // namespace clarimo
