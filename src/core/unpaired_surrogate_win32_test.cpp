// Windows file systems hold names with an unpaired UTF-16 surrogate, which no
// UTF-8 text can spell: the records show U+FFFD in its place, and the walk
// keeps the native path by which the apply still reaches the entry.
// std::filesystem cannot convert such names, so the tests make and read
// them through the system's own calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/apply.hpp"
#include "core/scan.hpp"
#include "core/scan_table.hpp"
#include "core/walk.hpp"
#include "platform/fs.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/core/test_support.hpp"
#include "testing/platform/win32_test_support.hpp"

namespace clarimo {
namespace {

using testing::os_rel;
using testing::page_options;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;

// A file with a lone high surrogate, a folder with a lone low one, and in it
// a file whose surrogates stand in the wrong order.
const fs::NativePath kFile = L"caf\xD800 1.txt";
const fs::NativePath kFolder = L"Dir\xDC00 x";
const fs::NativePath kInner = L"in\xDE00\xD83D y.txt";

// Two names that differ only in their unpaired surrogates share one text;
// a listing that holds them runs on every system, Wine included.
class FakeTreeEnv : public EnvWrapper {
 public:
  FakeTreeEnv() : EnvWrapper(Env::system()) {}
  Result<fs::FolderListing> list_held(fs::HeldRoot&, const fs::NativePath& folder,
                                      std::size_t) override {
    fs::FolderListing listing;
    if (folder == L"C:\\r")
      listing.entries = {{L"a\xD800.txt", false}, {L"a\xDC00.txt", false}, {kFolder, true}};
    else if (folder == L"C:\\r\\" + kFolder)
      listing.entries = {{kInner, false}};
    else
      return Result<fs::FolderListing>::failure("not listed");
    return listing;
  }
};

TEST(UnpairedSurrogateWalkTest, TextsShowTheReplacementCharacterNativePathsStayExact) {
  testing::WalkRecords walked;
  FakeTreeEnv env;
  ASSERT_TRUE(testing::walk_records(env, L"C:\\r", page_options(), walked).ok());
  std::vector<std::pair<fs::NativePath, std::string>> found;
  ASSERT_EQ(walked.items.size(), walked.native_paths.size());
  for (std::size_t i = 0; i < walked.items.size(); ++i)
    found.emplace_back(walked.native_paths[i], walked.items[i].relativePath);
  EXPECT_EQ(found, (std::vector<std::pair<fs::NativePath, std::string>>{
                       {L"C:\\r\\a\xD800.txt", "a\uFFFD.txt"},
                       {L"C:\\r\\a\xDC00.txt", "a\uFFFD.txt"},
                       {L"C:\\r\\" + kFolder, "Dir\uFFFD x"},
                       {L"C:\\r\\" + kFolder + L"\\" + kInner, "Dir\uFFFD x\\in\uFFFD\uFFFD y.txt"},
                   }));

  ScanTable table;
  fs::HeldRoot root(L"C:\\r");
  ASSERT_TRUE(walk_table(env, root, page_options(), table).ok());
  EXPECT_TRUE(table.lossy_names);
  ASSERT_EQ(table.folders.size(), 2u);
  EXPECT_EQ(table.folders[1].native, L"C:\\r\\" + kFolder);
  EXPECT_EQ(table.folders[1].relative, "Dir\uFFFD x");
  std::vector<fs::NativePath> names;
  for (const ListedEntry& entry : table.entries) names.push_back(native_name(table, entry));
  EXPECT_EQ(names, (std::vector<fs::NativePath>{L"a\xD800.txt", L"a\xDC00.txt", kFolder, kInner}));
}

class UnpairedSurrogateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::NativePath probe = fs::join(tree_.native(), L"probe\xD800");
    if (const unsigned long error = win32_test::make_file(probe))
      GTEST_SKIP() << "this file system (Wine: its names are UTF-8 on the host) holds no name "
                      "with an unpaired surrogate; making one fails with "
                   << fs::error_text(static_cast<int>(error));
    ASSERT_EQ(win32_test::remove_entry(probe), 0u);
    ASSERT_EQ(win32_test::make_file(at(kFile), "top"), 0u);
    ASSERT_EQ(win32_test::make_folder(at(kFolder)), 0u);
    ASSERT_EQ(win32_test::make_file(at(kFolder + L"\\" + kInner), "inner"), 0u);
  }
  void TearDown() override {
    // What is left of the tree under its old names: std::filesystem, which
    // removes the temporary folder, cannot name them.
    win32_test::remove_entry(at(kFolder + L"\\" + kInner));
    win32_test::remove_entry(at(kFolder));
    win32_test::remove_entry(at(kFile));
  }
  fs::NativePath at(const fs::NativePath& relative) const {
    return fs::join(tree_.native(), relative);
  }

  ScopedTempDir tree_;
};

TEST_F(UnpairedSurrogateTest, ScanShowsTheReplacementCharacter) {
  testing::WalkRecords walked;
  ASSERT_TRUE(testing::walk_records(Env::system(), tree_.native(), page_options(), walked).ok());
  std::map<fs::NativePath, std::string> native_to_text;
  ASSERT_EQ(walked.items.size(), walked.native_paths.size());
  for (std::size_t i = 0; i < walked.items.size(); ++i)
    native_to_text[walked.native_paths[i]] = walked.items[i].relativePath;
  EXPECT_EQ(native_to_text,
            (std::map<fs::NativePath, std::string>{
                {at(kFile), "caf\uFFFD 1.txt"},
                {at(kFolder), "Dir\uFFFD x"},
                {at(kFolder + L"\\" + kInner), os_rel("Dir\uFFFD x/in\uFFFD\uFFFD y.txt")},
            }));

  const Result<ScanResult> r = testing::scan_records(tree_.str(), page_options());
  ASSERT_TRUE(r.ok()) << r.error();
  std::map<std::string, std::string> source_of;
  for (const ScanItem& item : r->items) {
    source_of[item.name] = item.sourcePath;
    EXPECT_TRUE(item.changed) << item.name;
  }
  EXPECT_EQ(source_of,
            (std::map<std::string, std::string>{
                {"caf\uFFFD 1.txt", tree_.str() + os_rel("/caf\uFFFD 1.txt")},
                {"Dir\uFFFD x", tree_.str() + os_rel("/Dir\uFFFD x")},
                {"in\uFFFD\uFFFD y.txt", tree_.str() + os_rel("/Dir\uFFFD x/in\uFFFD\uFFFD y.txt")},
            }));
}

TEST_F(UnpairedSurrogateTest, ApplyMovesTheEntriesByTheirNativePaths) {
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  const Result<ScanResult> fresh = testing::scan_records(tree_.str(), page_options());
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  std::vector<std::uint32_t> ids;
  for (const ScanItem& item : fresh->items) ids.push_back(item.id);
  ASSERT_EQ(ids.size(), 3u);
  const Result<ApplyResult> r = apply_changes(Env::system(), tree_.str(), page_options(), ids);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->failedCount, 0u) << r->failed[0].error;
  EXPECT_EQ(r->appliedCount, 3u);

  std::vector<std::string> sources, moved_from;
  for (const ScanItem& item : fresh->items) sources.push_back(item.sourcePath);
  for (const AppliedItem& item : r->applied) moved_from.push_back(item.from);
  std::sort(sources.begin(), sources.end());
  std::sort(moved_from.begin(), moved_from.end());
  EXPECT_EQ(moved_from, sources);

  const std::map<std::string, std::string> content_of = {
      {"caf\uFFFD 1.txt", "top"}, {"Dir\uFFFD x", "<dir>"}, {"in\uFFFD\uFFFD y.txt", "inner"}};
  std::map<std::wstring, std::string> want;
  for (const ScanItem& item : fresh->items)
    want[fs::from_utf8(item.suggestedRelativePath)] = content_of.at(item.name);
  const auto after = win32_test::tree_contents(tree_.native());
  EXPECT_EQ(after, want);
  // Proposed names are plain ASCII: no surrogate is left.
  for (const auto& [path, content] : after)
    for (wchar_t c : path) EXPECT_LT(c, 0x80) << fs::to_utf8(path);
}

}  // namespace
}  // namespace clarimo
