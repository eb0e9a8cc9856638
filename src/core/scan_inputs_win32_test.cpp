/*
 * Checks root resolution with Windows paths. Failures come in the order of the checks, and every
 * absolute spelling of one temporary folder resolves to the same extended-length path in its
 * on-disk case. A folder reached through the drive's administrative share keeps a UNC prefix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/scan_inputs.hpp"
#include "platform/text.hpp"
#include "testing/core/test_support.hpp"
#include "testing/platform/win32_test_support.hpp"

namespace clarimo {
namespace {

TEST(RootCheckWin32Test, MessagesInTheOrderOfTheChecks) {
  struct Case {
    std::string root;
    std::string_view error;
  } cases[] = {
      {"", kEmptyRootMessage},
      {"   \t\u3000", kEmptyRootMessage},
      {"C:\\a://b", kUrlMessage},
      {"FILE://C:/x", kUrlMessage},
      {"http://example.com/x", kUrlMessage},
      {"file:C:/x", kNotAbsoluteMessage},
      {"file:///C:/Fotos", kNotAbsoluteMessage},
      {"file://", kNotAbsoluteMessage},
      {"Fotos\\2024", kNotAbsoluteMessage},
      {"C:Fotos", kNotAbsoluteMessage},
      {"\\Fotos", kNotAbsoluteMessage},
      {"/C:/Fotos", kNotAbsoluteMessage},
      {"\\\\server", kNotAbsoluteMessage},
      {"C:\\no\\such\\folder\\anywhere", kNotAFolderMessage},
      {"file://C:/no/such/folder", kNotAFolderMessage},
      {"C:\\windows\\win.ini", kNotAFolderMessage},
      {std::string("C:\\windows\0\\x", 13), kNotAFolderMessage},
      {"file://C:/windows%00/x", kNotAFolderMessage},
  };
  for (const auto& c : cases) {
    Result<ScanRoot> r = resolve_scan_root(Env::system(), c.root);
    ASSERT_FALSE(r.ok()) << c.root;
    EXPECT_EQ(r.error(), c.error) << c.root;
  }
}

std::string ascii_lower(std::string s) {
  for (char& c : s) c = text::ascii_lower(c);
  return s;
}

// Every absolute form of one folder gives its canonical extended-length path,
// its names in their on-disk case: for the folder C:\Users\Ana\Fotos the root
// \\?\C:\Users\Ana\Fotos, whatever the form and case sent.
TEST(RootCheckWin32Test, EveryFormReachesTheExtendedLengthPath) {
  testing::ScopedTempDir dir;
  std::filesystem::create_directories(dir.path() / "Users" / "Ana" / "Mis Fotos");
  const std::string base = testing::utf8_of(dir.path());  // C:\... without a prefix
  const std::string want = dir.str() + "\\Users\\Ana\\Mis Fotos";
  ASSERT_TRUE(want.starts_with("\\\\?\\")) << want;
  std::string slashed = base + "/users/ana/mis fotos";
  for (char& c : slashed)
    if (c == '\\') c = '/';
  const std::string cases[] = {
      "  " + ascii_lower(base) + "\\users\\ana\\mis fotos\t\n",
      ascii_lower(slashed),
      "file://" + slashed.substr(0, slashed.size() - 10) + "/Mis%20Fotos",
      "\\\\?\\" + base + "\\Users\\Ana\\Mis Fotos",
      "\\\\.\\" + base + "\\Users\\Ana\\Mis Fotos",
      base + "\\Users\\Ana\\Mis Fotos\\",
      base + "\\Users\\Ana\\.\\x\\..\\Mis Fotos",
  };
  for (const std::string& sent : cases) {
    Result<ScanRoot> r = resolve_scan_root(Env::system(), sent);
    ASSERT_TRUE(r.ok()) << sent << ": " << r.error();
    EXPECT_EQ(r->text, want) << sent;
    EXPECT_EQ(fs::to_utf8(r->native), want) << sent;
  }
}

// A network folder keeps the \\?\UNC\ prefix: the drive's administrative
// share names the same folder as the drive path.
TEST(RootCheckWin32Test, NetworkFolderKeepsTheUncPrefix) {
  if (win32_test::under_wine()) GTEST_SKIP() << "Wine serves no network shares";
  testing::ScopedTempDir dir;
  const std::string base = testing::utf8_of(dir.path());
  // For a base D:\t the share is \\localhost\D$\t: the drive letter, then "$", then the rest after
  // the colon.
  const std::string share = "\\\\localhost\\" + base.substr(0, 1) + "$" + base.substr(2);
  // The same share is also sent with a leading "//" in place of the two backslashes.
  for (std::string sent : {share, std::string(share).replace(0, 2, "//")}) {
    Result<ScanRoot> r = resolve_scan_root(Env::system(), sent);
    ASSERT_TRUE(r.ok()) << sent << ": " << r.error();
    EXPECT_TRUE(r->text.starts_with("\\\\?\\UNC\\localhost\\")) << r->text;
  }
}

}  // namespace
}  // namespace clarimo
