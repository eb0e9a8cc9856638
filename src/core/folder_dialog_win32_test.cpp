#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/folder_dialog.hpp"
#include "testing/core/test_support.hpp"
#include "testing/platform/win32_test_support.hpp"

namespace clarimo {
namespace {

using win32_test::environment;
using win32_test::hex;
using win32_test::ScopedEnvironment;

// A stand-in powershell.exe (tests/win32/fake_powershell.cpp), first on PATH,
// checks that the dialog starts it with exactly the dialog's command line and
// then prints what the case asks of it.
class FolderDialogWin32Test : public ::testing::Test {
 protected:
  ScopedEnvironment path_{
      "PATH", win32_test::program_folder() + "\\fake-powershell;" + environment("PATH")};
};

TEST_F(FolderDialogWin32Test, OutputExitCodeAndTrimming) {
  struct Case {
    const char* label;
    std::string output;
    const char* exit_code;
    std::string root;
  } cases[] = {
      {"chosen path without its line break", "C:\\Users\\Ana\\Mis fotos\r\n", "0",
       "C:\\Users\\Ana\\Mis fotos"},
      {"white space around removed, inside kept", " \t\\\\nas\\fotos\\a  b \r\n\r\n", "0",
       "\\\\nas\\fotos\\a  b"},
      {"non-ASCII path", "C:\\Fotos a\xC3\xB1o\r\n", "0", "C:\\Fotos a\xC3\xB1o"},
      {"cancel prints nothing", "", "0", ""},
      {"non-zero exit drops the output", "C:\\x\r\n", "1", ""},
      {"bytes that are not UTF-8 are replaced", "C:\\caf\xE9\r\n", "0", "C:\\caf\uFFFD"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment output("CLARIMO_FAKE_STDOUT", hex(c.output));
    ScopedEnvironment exit_code("CLARIMO_FAKE_EXIT", c.exit_code);
    EXPECT_EQ(select_folder(Env::system(), {}).root, c.root) << c.label;
  }
}

// Standard error is never looked at, and a lot of it does not hold up the
// dialog while its path waits on standard output.
TEST_F(FolderDialogWin32Test, LargeStandardErrorIsIgnored) {
  ScopedEnvironment output("CLARIMO_FAKE_STDOUT", hex("C:\\Fotos\r\n"));
  ScopedEnvironment noise("CLARIMO_FAKE_STDERR_BYTES", "1000000");
  EXPECT_EQ(select_folder(Env::system(), {}).root, "C:\\Fotos");
}

// No PowerShell on PATH, or a powershell.exe that is no program: the empty
// root either way.
TEST(FolderDialogWin32FailureTest, MissingOrBrokenProgramGivesAnEmptyRoot) {
  testing::ScopedTempDir folder;
  ScopedEnvironment path("PATH", folder.str());
  EXPECT_EQ(select_folder(Env::system(), {}).root, "") << "missing";
  std::ofstream(folder.path() / "powershell.exe") << "not a program\r\n";
  EXPECT_EQ(select_folder(Env::system(), {}).root, "") << "not a program";
}

// A powershell.exe in the current folder is not the system's: with PATH unset
// or holding only empty entries, the dialog finds no program and answers as
// one that failed to open.
TEST(FolderDialogWin32FailureTest, StrayProgramInTheCurrentFolderIsNotStarted) {
  testing::ScopedTempDir folder;
  std::filesystem::copy_file(win32_test::program_folder() + "\\fake-powershell\\powershell.exe",
                             folder.path() / "powershell.exe");
  const testing::ScopedCurrentDir inside(folder.path());
  ScopedEnvironment output("CLARIMO_FAKE_STDOUT", hex("Z:\\stray\\powershell\\ran\r\n"));
  ScopedEnvironment exit_code("CLARIMO_FAKE_EXIT", "0");
  const std::optional<std::string> paths[] = {std::nullopt, "", ";", ";;"};
  for (const auto& value : paths) {
    ScopedEnvironment path("PATH", value);
    EXPECT_EQ(select_folder(Env::system(), {}).root, "")
        << (value ? "PATH \"" + *value + "\"" : "PATH unset");
  }
}

}  // namespace
}  // namespace clarimo
