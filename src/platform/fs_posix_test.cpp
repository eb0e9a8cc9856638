#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/test_support.hpp"
#include "platform/fs.hpp"

namespace clarimo::fs {
namespace {

namespace sfs = std::filesystem;
using clarimo::testing::read_file;
using clarimo::testing::ScopedTempDir;
using clarimo::testing::write_file;

class FsTest : public ::testing::Test {
 protected:
  NativePath at(const std::string& rel) const { return join(dir_.str(), rel); }
  ScopedTempDir dir_;
};

TEST_F(FsTest, ErrorTextIsTheSystemMessageWithItsCode) {
  EXPECT_EQ(error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(error_text(EEXIST), "File exists (os error 17)");
}

TEST_F(FsTest, JoinAddsOneSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {{"/a", "b", "/a/b"}, {"/", "b", "/b"}, {"/a/", "b", "/a/b"}, {"", "b", "b"}};
  for (const auto& c : cases) EXPECT_EQ(join(c.folder, c.name), c.joined) << c.folder;
}

TEST_F(FsTest, ListsEntriesWithTheirKindAndNeverEntersLinks) {
  write_file(dir_.path() / "file.txt", "x");
  sfs::create_directory(dir_.path() / "sub");
  sfs::create_directory_symlink(dir_.path() / "sub", dir_.path() / "link-to-sub");
  sfs::create_symlink(dir_.path() / "missing", dir_.path() / "dangling");
  FolderListing listing = list_folder(dir_.str());
  ASSERT_EQ(listing.error, "");
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& e : listing.entries) got.emplace_back(e.name, e.is_folder);
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<std::string, bool>> want = {
      {"dangling", false}, {"file.txt", false}, {"link-to-sub", false}, {"sub", true}};
  EXPECT_EQ(got, want);
}

TEST_F(FsTest, ListingFailuresCarryTheSystemText) {
  write_file(dir_.path() / "plain", "x");
  sfs::create_directory(dir_.path() / "real");
  sfs::create_directory_symlink(dir_.path() / "real", dir_.path() / "link");
  struct Case {
    const char* rel;
    const char* error;
  } cases[] = {
      {"missing", "No such file or directory (os error 2)"},
      {"plain", "Not a directory (os error 20)"},
      {"link", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) EXPECT_EQ(list_folder(at(c.rel)).error, c.error) << c.rel;
}

TEST_F(FsTest, UnreadableFolderFailsToList) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  sfs::create_directory(dir_.path() / "closed");
  ::chmod(at("closed").c_str(), 0);
  EXPECT_EQ(list_folder(at("closed")).error, "Permission denied (os error 13)");
}

TEST_F(FsTest, ListingMarksLinks) {
  write_file(dir_.path() / "file");
  sfs::create_directory(dir_.path() / "sub");
  sfs::create_directory_symlink(dir_.path() / "sub", dir_.path() / "to-sub");
  sfs::create_symlink(dir_.path() / "file", dir_.path() / "to-file");
  sfs::create_symlink(dir_.path() / "missing", dir_.path() / "dangling");
  struct Kind {
    bool is_folder;
    bool is_link;
    bool operator==(const Kind&) const = default;
  };
  std::map<std::string, Kind> got;
  for (const FolderEntry& e : list_folder(dir_.str()).entries)
    got[e.name] = {e.is_folder, e.is_link};
  const std::map<std::string, Kind> want = {{"file", {false, false}},
                                            {"sub", {true, false}},
                                            {"to-sub", {false, true}},
                                            {"to-file", {false, true}},
                                            {"dangling", {false, true}}};
  EXPECT_TRUE(got == want);
}

// What exact_lookups promises, tested against the system itself: every
// listed name is found, and a name that differs from a listed one only in
// letter case is not. Where the promise is not made there is nothing to test.
TEST_F(FsTest, ExactLookupsFindListedNamesOnly) {
  for (const char* name : {"Mixed Case.TXT", "lower", "UPPER", "caf\xC3\xA9 \xC3\x89"})
    write_file(dir_.path() / name);
  sfs::create_directory(dir_.path() / "Folder");
  const FolderListing listing = list_folder(dir_.str());
  if (!listing.exact_lookups) GTEST_SKIP() << "lookups here are not known to be exact";
  std::set<std::string> names;
  for (const FolderEntry& e : listing.entries) names.insert(e.name);
  FolderProbe probe(dir_.str());
  for (const std::string& name : names) {
    EXPECT_TRUE(probe.exists(name)) << name;
    std::string flipped = name;
    for (char& c : flipped) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    if (!names.count(flipped)) {
      EXPECT_FALSE(probe.exists(flipped)) << flipped;
    }
  }
}

// A folder that may be read but not searched lists its names, yet every
// lookup in it fails: the listing cannot stand in for the system there.
TEST_F(FsTest, FolderThatCannotBeSearchedHasNoExactLookups) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  write_file(dir_.path() / "read-only" / "inside");
  ::chmod(at("read-only").c_str(), 0400);
  const FolderListing listing = list_folder(at("read-only"));
  ::chmod(at("read-only").c_str(), 0700);
  ASSERT_EQ(listing.error, "");
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_FALSE(listing.exact_lookups);
}

TEST_F(FsTest, CanonicalFolderResolvesLinksAndRefusesEverythingElse) {
  sfs::create_directories(dir_.path() / "a" / "b");
  write_file(dir_.path() / "f.txt");
  sfs::create_directory_symlink(dir_.path() / "a" / "b", dir_.path() / "lnk");
  const std::string b = (dir_.path() / "a" / "b").string();
  EXPECT_EQ(canonical_folder(at("lnk")), b);
  EXPECT_EQ(canonical_folder(at("a/./b/")), b);
  EXPECT_EQ(canonical_folder(at("a/b/../b")), b);
  EXPECT_FALSE(canonical_folder(at("f.txt")));
  EXPECT_FALSE(canonical_folder(at("nothing")));
  EXPECT_FALSE(canonical_folder(dir_.str() + std::string("\0/a", 3)));
  EXPECT_FALSE(canonical_folder(""));
}

TEST_F(FsTest, ExistsFollowsLinks) {
  write_file(dir_.path() / "f");
  sfs::create_symlink(dir_.path() / "missing", dir_.path() / "dangling");
  sfs::create_symlink(dir_.path() / "f", dir_.path() / "good");
  EXPECT_TRUE(exists(at("f")));
  EXPECT_TRUE(exists(at("good")));
  EXPECT_FALSE(exists(at("dangling")));
  EXPECT_FALSE(exists(at("missing")));
}

TEST_F(FsTest, MoveRenamesFilesAndFolders) {
  write_file(dir_.path() / "a b.txt", "content");
  sfs::create_directory(dir_.path() / "Dir One");
  write_file(dir_.path() / "Dir One" / "inner", "in");
  EXPECT_EQ(move_no_replace(at("a b.txt"), at("a_b.txt")), std::nullopt);
  EXPECT_EQ(move_no_replace(at("Dir One"), at("Dir_One")), std::nullopt);
  EXPECT_EQ(read_file(dir_.path() / "a_b.txt"), "content");
  EXPECT_EQ(read_file(dir_.path() / "Dir_One" / "inner"), "in");
  EXPECT_FALSE(sfs::exists(dir_.path() / "a b.txt"));
  // A change of letter case only names another entry on this file system.
  EXPECT_EQ(move_no_replace(at("a_b.txt"), at("A_B.txt")), std::nullopt);
}

TEST_F(FsTest, MoveNeverReplacesAnExistingEntry) {
  write_file(dir_.path() / "src", "source");
  write_file(dir_.path() / "file", "kept");
  sfs::create_directory(dir_.path() / "folder");
  write_file(dir_.path() / "folder" / "x", "inside");
  sfs::create_symlink(dir_.path() / "missing", dir_.path() / "dangling");
  for (const char* target : {"file", "folder", "dangling"}) {
    EXPECT_EQ(move_no_replace(at("src"), at(target)), "File exists (os error 17)") << target;
  }
  EXPECT_EQ(read_file(dir_.path() / "src"), "source");
  EXPECT_EQ(read_file(dir_.path() / "file"), "kept");
  EXPECT_EQ(read_file(dir_.path() / "folder" / "x"), "inside");
  EXPECT_TRUE(sfs::is_symlink(dir_.path() / "dangling"));
  EXPECT_EQ(move_no_replace(at("gone"), at("new")), "No such file or directory (os error 2)");
}

TEST_F(FsTest, CreateFoldersMakesParentsAndUsesWhatExists) {
  EXPECT_EQ(create_folders(at("x/y/z")), std::nullopt);
  EXPECT_TRUE(sfs::is_directory(dir_.path() / "x" / "y" / "z"));
  EXPECT_EQ(create_folders(at("x/y")), std::nullopt);
  write_file(dir_.path() / "outputs", "a file");
  EXPECT_EQ(create_folders(at("outputs")), "File exists (os error 17)");
  EXPECT_EQ(create_folders(at("outputs/deeper")), "Not a directory (os error 20)");
  sfs::create_directory_symlink(dir_.path() / "x", dir_.path() / "to-x");
  EXPECT_EQ(create_folders(at("to-x")), std::nullopt);
}

TEST_F(FsTest, NewFileIsExclusive) {
  {
    CreateOutcome created = create_new_file(at("record.json"));
    ASSERT_EQ(created.error, "");
    EXPECT_EQ(created.file.write_all("{}"), std::nullopt);
    EXPECT_EQ(created.file.close(), std::nullopt);
  }
  CreateOutcome again = create_new_file(at("record.json"));
  EXPECT_TRUE(again.already_exists);
  EXPECT_EQ(again.error, "File exists (os error 17)");
  EXPECT_EQ(read_file(dir_.path() / "record.json"), "{}");
  CreateOutcome nowhere = create_new_file(at("no/such/folder.json"));
  EXPECT_FALSE(nowhere.already_exists);
  EXPECT_EQ(nowhere.error, "No such file or directory (os error 2)");
}

TEST_F(FsTest, CurrentDirectoryIsTheProcessOne) {
  EXPECT_EQ(current_directory(), sfs::current_path().string());
}

// Paths longer than PATH_MAX are refused by the plain calls; a deep tree
// still has to be listed, tested and renamed.
TEST_F(FsTest, PathsLongerThanPathMaxWork) {
  const std::string name(200, 'd');
  int fd = ::open(dir_.str().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string deep = dir_.str();
  for (int level = 0; level < 30; ++level) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0777), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
    deep += "/" + name;
  }
  ASSERT_GE(::mkdirat(fd, "leaf dir", 0777), 0);
  ::close(fd);
  ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));

  FolderListing listing = list_folder(deep);
  ASSERT_EQ(listing.error, "");
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "leaf dir");
  EXPECT_TRUE(exists(deep + "/leaf dir"));
  EXPECT_EQ(move_no_replace(deep + "/leaf dir", deep + "/leaf_dir"), std::nullopt);
  EXPECT_TRUE(exists(deep + "/leaf_dir"));
  EXPECT_EQ(create_folders(deep + "/leaf_dir/a/b"), std::nullopt);
  CreateOutcome file = create_new_file(deep + "/leaf_dir/a/b/f");
  EXPECT_EQ(file.error, "");
  EXPECT_EQ(list_folder(deep + "/nothing").error, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace clarimo::fs
