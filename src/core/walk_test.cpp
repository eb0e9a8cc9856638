/*
 * Checks walk_table's rules through walk_records in two ways: against a fake environment whose
 * listings come in a fixed order, and against real folders in a temporary directory. The fake runs
 * check exact pre-order, ids counted from 1, the filtering options, and how a failed listing ends
 * the walk. The disk runs check the same rules where the system decides the listing order, and
 * also check the hidden-name filter and links. is_ignored_name is checked separately against a
 * table of names.
 */
#include "core/walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/core/scan_records.hpp"
#include "testing/core/test_support.hpp"
#include "testing/platform/result_testing.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
using testing::os_native;
using testing::os_path;
using testing::ScopedTempDir;
using testing::write_file;

// Sets only the three switches named in walk_table's contract, and every other field keeps its
// default. The arguments are positional in that order, so walk_options(true, false, false) turns
// on ignoreHiddenSystem alone.
Options walk_options(bool ignore_hidden, bool files_only, bool ignore_subfolders) {
  Options o;
  o.ignoreHiddenSystem = ignore_hidden;
  o.filesOnly = files_only;
  o.ignoreSubfolders = ignore_subfolders;
  return o;
}

// Builds a successful listing from (name, is_folder) pairs, kept in the given order. is_link and
// exact_lookups stay false, so no fake entry is a link.
Result<fs::FolderListing> listing(std::initializer_list<std::pair<const char*, bool>> entries) {
  fs::FolderListing out;
  for (const auto& [name, is_folder] : entries)
    out.entries.push_back({fs::from_utf8(name), is_folder});
  return out;
}
// Carries only the error text, and the failure tests compare the walk's returned text to it byte
// for byte.
Result<fs::FolderListing> failed_listing(std::string error) {
  return Result<fs::FolderListing>::failure(std::move(error));
}
// Expected paths are spelled with '/' in the tests, and each one goes through os_path so it can be
// compared with relativePath as the walk gives it.
std::vector<std::string> os_paths(std::vector<std::string> slashed) {
  for (std::string& path : slashed) path = os_path(path);
  return slashed;
}
// The set form of os_paths, for the disk tests, where listing order is not fixed.
std::set<std::string> os_path_set(const std::set<std::string>& slashed) {
  std::set<std::string> out;
  for (const std::string& path : slashed) out.insert(os_path(path));
  return out;
}
// Listings in a fixed order, so that order and ids can be checked exactly
// (a real folder lists in whatever order its file system keeps).
class FakeTreeEnv : public EnvWrapper {
 public:
  // Only list_held is overridden here; the base is given Env::system() for everything else.
  FakeTreeEnv() : EnvWrapper(Env::system()) {}
  // Keyed by full native path. A folder the walk asks for that is not a key fails as not found,
  // which is how "/nowhere" fails below.
  std::map<fs::NativePath, Result<fs::FolderListing>> tree;

  // Ignores the held root and the depth, so the answer depends only on the path the walk built.
  // These tests therefore check order and path joining, not how folders are opened.
  Result<fs::FolderListing> list_held(fs::HeldRoot&, const fs::NativePath& folder,
                                      std::size_t) override {
    auto found = tree.find(folder);
    // Uses the system's "<message> (os error N)" form so that a test can compare the text exactly.
    if (found == tree.end()) return failed_listing("No such file or directory (os error 2)");
    return found->second;
  }
};

class FakeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root lists z.txt first, a.txt last and B between them, so any sorting by name would
    // show. B lists folder c before d.txt, which gives three levels on which to check pre-order.
    env_.tree = {
        {os_native("/r"), listing({{"z.txt", false}, {"B", true}, {"a.txt", false}})},
        {os_native("/r/B"), listing({{"c", true}, {"d.txt", false}})},
        {os_native("/r/B/c"), listing({{"e.txt", false}})},
    };
  }
  FakeTreeEnv env_;
  // Kept as a vector, in walk order, because these tests check order exactly.
  static std::vector<std::string> relative_paths(const testing::WalkRecords& out) {
    std::vector<std::string> paths;
    for (const ScanItem& item : out.items) paths.push_back(item.relativePath);
    return paths;
  }
};

TEST_F(FakeWalkTest, ItemsComeInPreOrderWithIdsFromOne) {
  testing::WalkRecords out;
  // failure_of gives nullopt for success and the error text otherwise.
  ASSERT_EQ(failure_of(testing::walk_records(env_, os_native("/r"),
                                             walk_options(false, false, false), out)),
            std::nullopt);
  const std::vector<std::string> want =
      os_paths({"z.txt", "B", "B/c", "B/c/e.txt", "B/d.txt", "a.txt"});
  EXPECT_EQ(relative_paths(out), want);
  // native_paths runs parallel to items, one entry per item at the same index.
  ASSERT_EQ(out.items.size(), out.native_paths.size());
  for (std::size_t i = 0; i < out.items.size(); ++i) {
    const ScanItem& item = out.items[i];
    EXPECT_EQ(item.id, i + 1);
    // sourcePath is the root's text joined with relativePath: item 4 gives "/r/B/c/e.txt". The
    // naming fields stay empty or false after the walk alone.
    EXPECT_EQ(item.sourcePath, os_path("/r/") + item.relativePath);
    EXPECT_EQ(out.native_paths[i], os_native("/r/") + fs::from_utf8(item.relativePath));
    EXPECT_EQ(item.suggestedName, "");
    EXPECT_EQ(item.targetPath, "");
    EXPECT_FALSE(item.changed || item.pathChanged || item.lengthTrimmed || item.dedupeNumbered);
    EXPECT_TRUE(item.warnings.empty());
  }
  // Index 1 is B (id 2) and index 3 is e.txt (id 4), which confirms both kinds are recorded.
  EXPECT_EQ(out.items[1].type, EntryKind::kFolder);
  EXPECT_EQ(out.items[1].name, "B");
  EXPECT_EQ(out.items[3].type, EntryKind::kFile);
  EXPECT_EQ(out.items[3].name, "e.txt");
}

// filesOnly drops folder items but still enters the folders, so e.txt and d.txt keep their place.
// ignoreSubfolders enters nothing and also drops B's own item, which leaves only the root's two
// files.
TEST_F(FakeWalkTest, FilesOnlyAndIgnoreSubfolders) {
  struct Case {
    bool files_only;
    bool ignore_subfolders;
    std::vector<std::string> items;
  } cases[] = {
      {true, false, {"z.txt", "B/c/e.txt", "B/d.txt", "a.txt"}},
      {false, true, {"z.txt", "a.txt"}},
      {true, true, {"z.txt", "a.txt"}},
  };
  for (const auto& c : cases) {
    testing::WalkRecords out;
    ASSERT_EQ(
        failure_of(testing::walk_records(
            env_, os_native("/r"), walk_options(false, c.files_only, c.ignore_subfolders), out)),
        std::nullopt);
    EXPECT_EQ(relative_paths(out), os_paths(c.items)) << c.files_only << c.ignore_subfolders;
    // Ids stay gapless when items are left out: filesOnly numbers its four items 1 to 4, not by
    // their places in the full walk.
    for (std::size_t i = 0; i < out.items.size(); ++i) EXPECT_EQ(out.items[i].id, i + 1);
  }
}

// c is listed third, after /r and /r/B, so its failure stops a walk that has already gathered
// items.
TEST_F(FakeWalkTest, AFolderThatCannotBeListedFailsTheWalk) {
  env_.tree.insert_or_assign(os_native("/r/B/c"),
                             failed_listing("Permission denied (os error 13)"));
  testing::WalkRecords out;
  EXPECT_EQ(failure_of(testing::walk_records(env_, os_native("/r"),
                                             walk_options(false, false, false), out)),
            "Permission denied (os error 13)");
  // Not entered with ignoreSubfolders, so it cannot fail the walk then.
  testing::WalkRecords flat;
  EXPECT_EQ(failure_of(testing::walk_records(env_, os_native("/r"),
                                             walk_options(false, false, true), flat)),
            std::nullopt);
  // A root that is not in the fake tree fails at the very first listing, with the fake's not-found
  // text.
  testing::WalkRecords none;
  EXPECT_EQ(failure_of(testing::walk_records(env_, os_native("/nowhere"),
                                             walk_options(false, false, false), none)),
            "No such file or directory (os error 2)");
}

// A listing that broke off part-way is a failed listing (the platform gives
// no part of it): the walk fails with its error, after the folders listed
// before it, rather than pass the folder off as holding only what was read.
TEST_F(FakeWalkTest, AListingThatFailsPartWayFailsTheWalk) {
  // B is listed second, so the root's listing succeeds before this failure is met.
  env_.tree.insert_or_assign(os_native("/r/B"), failed_listing("Input/output error (os error 5)"));
  testing::WalkRecords out;
  EXPECT_EQ(failure_of(testing::walk_records(env_, os_native("/r"),
                                             walk_options(false, false, false), out)),
            "Input/output error (os error 5)");
}

// Listed names match exactly, case included: "Icon", "recovery", "thumbs.db" and "Desktop.ini" are
// kept. The suffix rule takes ".tmp" and ".TMP" but not mixed case, and "." falls to the
// leading-dot rule.
TEST(IgnoredNameTest, ListAndPatterns) {
  struct Case {
    const char* name;
    bool ignored;
  } cases[] = {
      {"Icon\r", true},
      {"Icon", false},
      {".Trashes", true},
      {"Recovery", true},
      {"recovery", false},
      {".DS_Store", true},
      {"Thumbs.db", true},
      {"thumbs.db", false},
      {"Config.Msi", true},
      {"ehthumbs.db", true},
      {"desktop.ini", true},
      {"Desktop.ini", false},
      {"$RECYCLE.BIN", true},
      {".Spotlight-V100", true},
      {".TemporaryItems", true},
      {".VolumeIcon.icns", true},
      {"System Volume Information", true},
      {".hidden", true},
      {".", true},
      {"a.tmp", true},
      {"a.TMP", true},
      {"a.Tmp", false},
      {".tmp", true},
      {"tmp", false},
      {"plain.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_ignored_name(c.name), c.ignored) << c.name;
}

// Walks a fresh temporary directory through the real environment. A failed walk adds a test
// failure, but what it gathered is still returned.
class WalkDiskTest : public ::testing::Test {
 protected:
  testing::WalkRecords walk(const Options& options) {
    testing::WalkRecords out;
    auto error = failure_of(testing::walk_records(Env::system(), dir_.native(), options, out));
    EXPECT_EQ(error, std::nullopt);
    return out;
  }
  // A set, because the disk's listing order is the system's own.
  std::set<std::string> relative_paths(const testing::WalkRecords& out) {
    std::set<std::string> paths;
    for (const ScanItem& item : out.items) paths.insert(item.relativePath);
    return paths;
  }
  ScopedTempDir dir_;
};

TEST_F(WalkDiskTest, EmptyRootGivesNoItems) {
  // The root itself never becomes an item; only the entries beneath it do.
  EXPECT_TRUE(walk(walk_options(false, false, false)).items.empty());
}

TEST_F(WalkDiskTest, SiblingsComeInListingOrderAndSubtreesStayTogether) {
  for (const char* name : {"m", "b", "x", "a", "k"}) write_file(dir_.path() / name);
  sfs::create_directories(dir_.path() / "F" / "G");
  write_file(dir_.path() / "F" / "f1");
  write_file(dir_.path() / "F" / "G" / "g1");
  write_file(dir_.path() / "F" / "G" / "g2");
  const testing::WalkRecords out = walk(walk_options(false, false, false));
  // Ten items: the five root files, F, F/f1, F/G, F/G/g1 and F/G/g2.
  ASSERT_EQ(out.items.size(), 10u);

  // The root's own items follow the system's listing, unsorted.
  std::vector<std::string> listed;
  // The expected root order is read straight from list_folder, since the system decides it. Only
  // root entries, whose relativePath has no separator, are compared by order.
  const Result<fs::FolderListing> listing = fs::list_folder(dir_.native());
  ASSERT_TRUE(listing.ok()) << listing.error();
  for (const auto& entry : listing->entries) listed.push_back(fs::to_utf8(entry.name));
  std::vector<std::string> top;
  for (const ScanItem& item : out.items)
    if (item.relativePath.find(fs::kSeparatorText) == std::string::npos) top.push_back(item.name);
  EXPECT_EQ(top, listed);

  // Every folder's content follows it directly, as one run of ids.
  for (const ScanItem& folder : out.items) {
    if (folder.type != EntryKind::kFolder) continue;
    const std::string prefix = folder.relativePath + fs::kSeparatorText;
    std::vector<std::uint32_t> inside;
    for (const ScanItem& item : out.items)
      if (item.relativePath.starts_with(prefix)) inside.push_back(item.id);
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(inside.front(), folder.id + 1) << folder.relativePath;
    EXPECT_EQ(inside.back(), folder.id + inside.size()) << folder.relativePath;
  }
}

TEST_F(WalkDiskTest, IgnoreHiddenSystemLeavesOutNamesAndTheirFolders) {
  // Names that differ in letter case only lie in different folders, so that
  // the tree is the same on file systems that fold case.
  for (const char* name :
       {"thumbs.db", "Desktop.ini", "a.TMP", "b.tmp", "c.Tmp", ".DS_Store", "keep.txt"})
    write_file(dir_.path() / name);
  write_file(dir_.path() / ".git" / "config");
  write_file(dir_.path() / "Recovery" / "inside.txt");
  for (const char* name : {"desktop.ini", "x.txt", "Thumbs.db", "a.tmp"})
    write_file(dir_.path() / "Sub" / name);

  // With the filter on, lower-case thumbs.db, Desktop.ini and c.Tmp stay, because matching keeps
  // case. .git and Recovery are dropped together with everything inside them, since a left-out
  // folder is not entered.
  const std::set<std::string> hidden = {"thumbs.db", "Desktop.ini", "c.Tmp",
                                        "keep.txt",  "Sub",         "Sub/x.txt"};
  EXPECT_EQ(relative_paths(walk(walk_options(true, false, false))), os_path_set(hidden));

  // With the filter off, nothing is left out, and dot-named folders are entered like any other.
  const std::set<std::string> all = {"thumbs.db",
                                     "Desktop.ini",
                                     "a.TMP",
                                     "b.tmp",
                                     "c.Tmp",
                                     ".DS_Store",
                                     "keep.txt",
                                     ".git",
                                     ".git/config",
                                     "Recovery",
                                     "Recovery/inside.txt",
                                     "Sub",
                                     "Sub/desktop.ini",
                                     "Sub/x.txt",
                                     "Sub/Thumbs.db",
                                     "Sub/a.tmp"};
  EXPECT_EQ(relative_paths(walk(walk_options(false, false, false))), os_path_set(all));
}

TEST_F(WalkDiskTest, FilesOnlyGoesThroughFoldersWithoutItems) {
  write_file(dir_.path() / "A" / "B" / "c.txt");
  // Folders A and B give no item, yet c.txt's paths still pass through them, and its id is 1
  // because ids count items only.
  const testing::WalkRecords out = walk(walk_options(false, true, false));
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_EQ(out.items[0].id, 1u);
  EXPECT_EQ(out.items[0].relativePath, os_path("A/B/c.txt"));
  EXPECT_EQ(out.items[0].sourcePath, fs::join_text(dir_.str(), os_path("A/B/c.txt")));
}

TEST_F(WalkDiskTest, IgnoreSubfoldersTakesOnlyTheRootFiles) {
  write_file(dir_.path() / "top.txt");
  write_file(dir_.path() / "Sub" / "inner.txt");
  // Sub/inner.txt is not reached with either value of filesOnly, and Sub gives no item in either
  // run.
  for (bool files_only : {false, true}) {
    const std::set<std::string> want = {"top.txt"};
    EXPECT_EQ(relative_paths(walk(walk_options(false, files_only, true))), want);
  }
}

TEST_F(WalkDiskTest, LinksAreFilesAndNeverEntered) {
  // Skipped, with the helper's reason, where links are not listed as links, because this rule
  // rests on is_link.
  if (const auto why = testing::why_links_are_not_listed_as_links()) GTEST_SKIP() << *why;
  write_file(dir_.path() / "Real" / "inner.txt");
  sfs::create_directory_symlink(dir_.path() / "Real", dir_.path() / "Link");
  sfs::create_symlink(dir_.path() / "missing", dir_.path() / "Dangling");
  for (bool files_only : {false, true}) {
    const testing::WalkRecords out = walk(walk_options(false, files_only, false));
    std::map<std::string, std::string> types;
    for (const ScanItem& item : out.items) types[item.relativePath] = entry_kind_text(item.type);
    // Link (to a folder) and Dangling (to nothing) both come out as files, and inner.txt appears
    // only under Real, since Link is not entered. With filesOnly, the links stay because they
    // count as files.
    std::map<std::string, std::string> want = {
        {os_path("Real/inner.txt"), "file"}, {"Link", "file"}, {"Dangling", "file"}};
    if (!files_only) want["Real"] = "folder";
    EXPECT_EQ(types, want) << files_only;
  }
}

}  // namespace
}  // namespace clarimo
