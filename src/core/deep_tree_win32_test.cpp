// A tree whose paths are far longer than MAX_PATH: on Windows the walk, the
// scan and the apply reach it through extended-length paths, without
// recursion. The chain is made and removed through the system's own calls
// with those paths, since a current directory stays within MAX_PATH there.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/fs.hpp"
#include "testing/core/deep_tree_support.hpp"
#include "testing/core/test_support.hpp"
#include "testing/platform/win32_test_support.hpp"

namespace clarimo {
namespace {

using testing::ScopedCurrentDir;
using testing::ScopedTempDir;

// Four characters a level: paths of some 1,200 characters, well past
// MAX_PATH and within what Wine's host paths take.
constexpr int kLevels = 300;

TEST(DeepTreeWin32Test, ScanAndApplyBeyondMaxPath) {
  ScopedTempDir dir;
  ScopedTempDir cwd;
  fs::NativePath bottom = dir.native();
  for (int level = 0; level < kLevels; ++level) {
    bottom = fs::join(bottom, L"a b");
    ASSERT_EQ(win32_test::make_folder(bottom), 0u) << "level " << level;
  }
  ASSERT_EQ(win32_test::make_file(fs::join(bottom, L"x y.txt"), "deep"), 0u);
  ASSERT_GT(bottom.size(), 1000u);

  ScopedCurrentDir in_cwd(cwd.path());
  const testing::ScanThenApply run = testing::scan_then_apply_all(dir.str());
  ASSERT_TRUE(run.scanned);

  ASSERT_TRUE(run.scanned->ok()) << run.scanned->error();
  const ScanResult& scan = **run.scanned;
  ASSERT_EQ(scan.items.size(), static_cast<std::size_t>(kLevels + 1));
  const ScanItem& deepest = scan.items.back();
  EXPECT_EQ(deepest.id, static_cast<std::uint32_t>(kLevels + 1));
  EXPECT_EQ(deepest.name, "x y.txt");
  EXPECT_EQ(deepest.sourcePath, fs::to_utf8(fs::join(bottom, L"x y.txt")));
  std::string want_relative;
  for (int level = 0; level < kLevels; ++level) want_relative += "a_b\\";
  EXPECT_EQ(deepest.suggestedRelativePath, want_relative + "x_y.txt");

  ASSERT_TRUE(run.applied->ok()) << run.applied->error();
  EXPECT_EQ((*run.applied)->failedCount, 0u) << (*run.applied)->failed[0].error;
  EXPECT_EQ((*run.applied)->appliedCount, static_cast<std::uint64_t>(kLevels + 1));

  std::map<std::wstring, std::string> want;
  std::wstring relative;
  for (int level = 0; level < kLevels; ++level) {
    relative += level == 0 ? L"a_b" : L"\\a_b";
    want[relative] = "<dir>";
  }
  want[relative + L"\\x_y.txt"] = "deep";
  const auto after = win32_test::tree_contents(dir.native());
  EXPECT_EQ(after, want);
  // Deepest first: a path sorts after the folders that hold it.
  for (auto it = after.rbegin(); it != after.rend(); ++it)
    EXPECT_EQ(win32_test::remove_entry(fs::join(dir.native(), it->first)), 0u);
}

}  // namespace
}  // namespace clarimo
