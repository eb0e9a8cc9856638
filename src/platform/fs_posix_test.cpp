#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/fs_posix_calls.hpp"
#include "testing/platform/child_testing.hpp"
#include "testing/platform/disk_support.hpp"
#include "testing/platform/result_testing.hpp"

namespace clarimo::fs {
namespace {

namespace sfs = std::filesystem;
using clarimo::testing::read_file;
using clarimo::testing::ScopedTempDir;
using clarimo::testing::write_file;
using posix::ScopedSystemCalls;
using posix::SystemCalls;

// One move by the rules of TreeMover, with the folder of `from` as the tree:
// `to` names the new name in the same folder.
Result<void> move_no_replace(const NativePath& from, const NativePath& to) {
  const std::size_t slash = from.rfind('/');
  if (slash == NativePath::npos || to.rfind('/') != slash || to.compare(0, slash, from, 0, slash))
    return system_failure(EINVAL);
  TreeMover mover(slash == 0 ? NativePath("/") : from.substr(0, slash));
  return mover.move(from, to.substr(slash + 1));
}

class FsTest : public ::testing::Test {
 protected:
  NativePath at(const std::string& rel) const { return join(dir_.str(), rel); }
  ScopedTempDir dir_;
};

TEST_F(FsTest, ErrorTextIsTheSystemMessageWithItsCode) {
  EXPECT_EQ(error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(error_text(EEXIST), "File exists (os error 17)");
}

TEST_F(FsTest, ListsEntriesWithTheirKindAndNeverEntersLinks) {
  write_file(dir_.path() / "file.txt", "x");
  sfs::create_directory(dir_.path() / "sub");
  sfs::create_directory_symlink(dir_.path() / "sub", dir_.path() / "link-to-sub");
  sfs::create_symlink(dir_.path() / "missing", dir_.path() / "dangling");
  Result<FolderListing> listing = list_folder(dir_.str());
  ASSERT_EQ(failure_of(listing), std::nullopt);
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& e : listing->entries) got.emplace_back(e.name, e.is_folder);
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
    ErrorKind kind;
  } cases[] = {
      {"missing", "No such file or directory (os error 2)", ErrorKind::kNotFound},
      {"plain", "Not a directory (os error 20)", ErrorKind::kOther},
      {"link", "Not a directory (os error 20)", ErrorKind::kOther},
  };
  for (const auto& c : cases) {
    const Result<FolderListing> listing = list_folder(at(c.rel));
    EXPECT_EQ(failure_of(listing), c.error) << c.rel;
    if (!listing.ok()) {
      EXPECT_EQ(listing.kind(), c.kind) << c.rel;
    }
  }
}

TEST_F(FsTest, UnreadableFolderFailsToList) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  sfs::create_directory(dir_.path() / "closed");
  ::chmod(at("closed").c_str(), 0);
  EXPECT_EQ(failure_of(list_folder(at("closed"))), "Permission denied (os error 13)");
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
  const Result<FolderListing> listing = list_folder(dir_.str());
  ASSERT_EQ(failure_of(listing), std::nullopt);
  for (const FolderEntry& e : listing->entries) got[e.name] = {e.is_folder, e.is_link};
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
  const Result<FolderListing> listing = list_folder(dir_.str());
  ASSERT_EQ(failure_of(listing), std::nullopt);
  if (!listing->exact_lookups) GTEST_SKIP() << "lookups here are not known to be exact";
  std::set<std::string> names;
  for (const FolderEntry& e : listing->entries) names.insert(e.name);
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
  const Result<FolderListing> listing = list_folder(at("read-only"));
  ::chmod(at("read-only").c_str(), 0700);
  ASSERT_EQ(failure_of(listing), std::nullopt);
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_FALSE(listing->exact_lookups);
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
  EXPECT_EQ(failure_of(move_no_replace(at("a b.txt"), at("a_b.txt"))), std::nullopt);
  EXPECT_EQ(failure_of(move_no_replace(at("Dir One"), at("Dir_One"))), std::nullopt);
  EXPECT_EQ(read_file(dir_.path() / "a_b.txt"), "content");
  EXPECT_EQ(read_file(dir_.path() / "Dir_One" / "inner"), "in");
  EXPECT_FALSE(sfs::exists(dir_.path() / "a b.txt"));
  // A change of letter case only names another entry on this file system.
  EXPECT_EQ(failure_of(move_no_replace(at("a_b.txt"), at("A_B.txt"))), std::nullopt);
}

TEST_F(FsTest, MoveNeverReplacesAnExistingEntry) {
  write_file(dir_.path() / "src", "source");
  write_file(dir_.path() / "file", "kept");
  sfs::create_directory(dir_.path() / "folder");
  write_file(dir_.path() / "folder" / "x", "inside");
  sfs::create_symlink(dir_.path() / "missing", dir_.path() / "dangling");
  for (const char* target : {"file", "folder", "dangling"}) {
    EXPECT_EQ(failure_of(move_no_replace(at("src"), at(target))), "File exists (os error 17)")
        << target;
  }
  EXPECT_EQ(read_file(dir_.path() / "src"), "source");
  EXPECT_EQ(read_file(dir_.path() / "file"), "kept");
  EXPECT_EQ(read_file(dir_.path() / "folder" / "x"), "inside");
  EXPECT_TRUE(sfs::is_symlink(dir_.path() / "dangling"));
  EXPECT_EQ(failure_of(move_no_replace(at("gone"), at("new"))),
            "No such file or directory (os error 2)");
}

TEST_F(FsTest, CreateFoldersMakesParentsAndUsesWhatExists) {
  EXPECT_EQ(failure_of(create_folders(at("x/y/z"))), std::nullopt);
  EXPECT_TRUE(sfs::is_directory(dir_.path() / "x" / "y" / "z"));
  EXPECT_EQ(failure_of(create_folders(at("x/y"))), std::nullopt);
  write_file(dir_.path() / "outputs", "a file");
  EXPECT_EQ(failure_of(create_folders(at("outputs"))), "File exists (os error 17)");
  EXPECT_EQ(failure_of(create_folders(at("outputs/deeper"))), "Not a directory (os error 20)");
  sfs::create_directory_symlink(dir_.path() / "x", dir_.path() / "to-x");
  EXPECT_EQ(failure_of(create_folders(at("to-x"))), std::nullopt);
}

TEST_F(FsTest, NewFileIsExclusive) {
  {
    Result<NewFile> created = create_new_file(at("record.json"));
    ASSERT_EQ(failure_of(created), std::nullopt);
    EXPECT_EQ(failure_of(created->write_all("{}")), std::nullopt);
    EXPECT_EQ(failure_of(created->close()), std::nullopt);
  }
  write_file(dir_.path() / "a file", "x");
  struct Case {
    const char* rel;
    const char* error;
    ErrorKind kind;
  } cases[] = {
      {"record.json", "File exists (os error 17)", ErrorKind::kAlreadyExists},
      {"no/such/folder.json", "No such file or directory (os error 2)", ErrorKind::kNotFound},
      {"a file/inside.json", "Not a directory (os error 20)", ErrorKind::kOther},
  };
  for (const auto& c : cases) {
    const Result<NewFile> created = create_new_file(at(c.rel));
    ASSERT_EQ(failure_of(created), c.error) << c.rel;
    EXPECT_EQ(created.kind(), c.kind) << c.rel;
  }
  EXPECT_EQ(read_file(dir_.path() / "record.json"), "{}");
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

  Result<FolderListing> listing = list_folder(deep);
  ASSERT_EQ(failure_of(listing), std::nullopt);
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, "leaf dir");
  EXPECT_TRUE(exists(deep + "/leaf dir"));
  EXPECT_EQ(failure_of(move_no_replace(deep + "/leaf dir", deep + "/leaf_dir")), std::nullopt);
  EXPECT_TRUE(exists(deep + "/leaf_dir"));
  EXPECT_EQ(failure_of(create_folders(deep + "/leaf_dir/a/b")), std::nullopt);
  EXPECT_EQ(failure_of(create_new_file(deep + "/leaf_dir/a/b/f")), std::nullopt);
  EXPECT_EQ(failure_of(list_folder(deep + "/nothing")), "No such file or directory (os error 2)");
}

// The names in a folder, exactly as listed.
std::set<std::string> names_in(const sfs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : sfs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Whether the folder open as `dir` holds an entry whose name is `name` in
// other letter case, or `name` itself.
bool holds_in_any_case(int dir, const char* name) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = ::fdopendir(fd);
  bool found = false;
  while (const dirent* entry = ::readdir(stream))
    if (::strcasecmp(entry->d_name, name) == 0) found = true;
  ::closedir(stream);
  return found;
}

bool is_other_case(const char* a, const char* b) {
  return ::strcasecmp(a, b) == 0 && std::strcmp(a, b) != 0;
}

// File systems played on this one through the system calls: what each does
// is what was measured on the real ones.
enum class Played {
  kItself,              // ext4 or tmpfs as they are
  kNoReplaceRefused,    // NTFS through ntfs-3g: the flag is refused, names keep case
  kFoldsCase,           // exFAT and FAT through FUSE: the flag is refused, names fold case
  kFoldsCaseKeepsCase,  // as exFAT, but a rename to another case of the name changes nothing
  kFoldsCaseNoReplace,  // a case-folding file system that takes the flag
};

SystemCalls played(Played fs) {
  SystemCalls calls;
  if (fs == Played::kItself) return calls;
  const bool folds = fs != Played::kNoReplaceRefused;
  const bool takes_flag = fs == Played::kFoldsCaseNoReplace;
  const bool keeps_case = fs == Played::kFoldsCaseKeepsCase;
  calls.renameat2 = [=](int from_dir, const char* from, int to_dir, const char* to,
                        unsigned flags) {
    if (flags & RENAME_NOREPLACE) {
      if (!takes_flag) {
        errno = EINVAL;
        return -1;
      }
      if (folds && holds_in_any_case(to_dir, to)) {
        errno = EEXIST;
        return -1;
      }
    } else if (keeps_case && is_other_case(from, to)) {
      return 0;
    }
    return ::renameat2(from_dir, from, to_dir, to, flags);
  };
  if (folds) {
    calls.statx = [](int dir, const char* path, int flags, unsigned mask, struct statx* st) {
      if (::statx(dir, path, flags, mask, st) == 0) return 0;
      if (errno != ENOENT || !holds_in_any_case(dir, path)) return -1;
      return 0;
    };
    calls.openat = [](int dir, const char* path, int flags, mode_t mode) {
      if ((flags & O_CREAT) && (flags & O_EXCL) && holds_in_any_case(dir, path)) {
        errno = EEXIST;
        return -1;
      }
      return ::openat(dir, path, flags, mode);
    };
    calls.mkdirat = [](int dir, const char* path, mode_t mode) {
      if (holds_in_any_case(dir, path)) {
        errno = EEXIST;
        return -1;
      }
      return ::mkdirat(dir, path, mode);
    };
  }
  return calls;
}

// The calls of the file system played, with an I/O error for the renames
// that `fails` picks.
SystemCalls with_failing_renames(
    Played fs, std::function<bool(const char* from, const char* to, unsigned flags)> fails) {
  SystemCalls calls = played(fs);
  calls.renameat2 = [play = calls.renameat2, fails](int from_dir, const char* from, int to_dir,
                                                    const char* to, unsigned flags) {
    if (fails(from, to, flags)) {
      errno = EIO;
      return -1;
    }
    return play ? play(from_dir, from, to_dir, to, flags)
                : ::renameat2(from_dir, from, to_dir, to, flags);
  };
  return calls;
}

// The moves of one tree, in order, on each file system played: plain renames
// of files and folders, case changes, refusals. A name that another entry
// holds in other letter case is taken where names fold case, and free where
// they do not.
TEST_F(FsTest, MovesKeepTheirPromisesOnEveryFileSystem) {
  const char* kTaken = "File exists (os error 17)";
  const char* kGone = "No such file or directory (os error 2)";
  struct Case {
    const char* label;
    Played fs;
    bool folds;
  } file_systems[] = {
      {"itself", Played::kItself, false},
      {"no-replace refused", Played::kNoReplaceRefused, false},
      {"folds case", Played::kFoldsCase, true},
      {"folds case, keeps case on a direct rename", Played::kFoldsCaseKeepsCase, true},
      {"folds case, takes no-replace", Played::kFoldsCaseNoReplace, true},
  };
  for (const auto& f : file_systems) {
    SCOPED_TRACE(f.label);
    ScopedTempDir dir;
    const sfs::path root = dir.path();
    write_file(root / "a b.txt", "ab");
    write_file(root / "Dir One" / "inner", "in");
    write_file(root / "FOTO.JPG", "jpg");
    write_file(root / "DCIM" / "IMG.JPG", "img");
    write_file(root / "src", "source");
    write_file(root / "file", "kept");
    write_file(root / "folder" / "x", "inside");
    sfs::create_symlink(root / "missing", root / "dangling");
    write_file(root / "A .B", "file a .b");
    write_file(root / "A.B" / "inside", "folder a.b");
    write_file(root / "pair" / "Photo.JPG", "upper");
    write_file(root / "pair" / "photo.jpg", "lower");
    struct Move {
      const char* from;
      const char* to;
      const char* error;  // "" for success
    } moves[] = {
        {"a b.txt", "a_b.txt", ""},
        {"Dir One", "Dir_One", ""},
        {"FOTO.JPG", "foto.jpg", ""},
        {"DCIM", "dcim", ""},
        {"src", "file", kTaken},
        {"src", "folder", kTaken},
        {"src", "dangling", kTaken},
        {"A .B", "a.b", f.folds ? kTaken : ""},
        {"pair/Photo.JPG", "photo.jpg", kTaken},
        {"gone", "new", kGone},
    };
    ScopedSystemCalls in_place(played(f.fs));
    TreeMover mover(root.string());
    for (const auto& m : moves) {
      const auto error = failure_of(mover.move(join(root.string(), m.from), m.to));
      EXPECT_EQ(error.value_or(""), m.error) << m.from << " -> " << m.to;
    }
    std::set<std::string> want = {"a_b.txt",
                                  "Dir_One",
                                  "foto.jpg",
                                  "dcim",
                                  "src",
                                  "file",
                                  "folder",
                                  "dangling",
                                  "A.B",
                                  "pair",
                                  f.folds ? "A .B" : "a.b"};
    EXPECT_EQ(names_in(root), want);
    EXPECT_EQ(read_file(root / "a_b.txt"), "ab");
    EXPECT_EQ(read_file(root / "Dir_One" / "inner"), "in");
    EXPECT_EQ(read_file(root / "foto.jpg"), "jpg");
    EXPECT_EQ(read_file(root / "dcim" / "IMG.JPG"), "img");
    EXPECT_EQ(read_file(root / "src"), "source");
    EXPECT_EQ(read_file(root / "file"), "kept");
    EXPECT_EQ(read_file(root / "folder" / "x"), "inside");
    EXPECT_TRUE(sfs::is_symlink(root / "dangling"));
    EXPECT_EQ(read_file(root / "A.B" / "inside"), "folder a.b");
    EXPECT_EQ(read_file(root / (f.folds ? "A .B" : "a.b")), "file a .b");
    EXPECT_EQ(names_in(root / "pair"), (std::set<std::string>{"Photo.JPG", "photo.jpg"}));
    EXPECT_EQ(read_file(root / "pair" / "photo.jpg"), "lower");
  }
}

// The name under which the entry waits between the two steps of a change
// of case, when the folder holds one: visible, the program's, with the end of
// the old name.
std::optional<std::string> temporary_in(const sfs::path& folder, const std::string& old_name) {
  for (const std::string& name : names_in(folder)) {
    if (name.rfind("clarimo-", 0) != 0 || name.size() > 255) continue;
    const std::string tail = name.substr(17);
    if (old_name.size() >= tail.size() && old_name.ends_with(tail)) return name;
  }
  return std::nullopt;
}

// A change of case on a file system without the no-replace rename comes
// through a temporary name. When its second step fails the entry goes back
// to its old name; when that fails too, the error says where it is, under a
// name no longer than a long old name, which the file system took.
TEST_F(FsTest, CaseChangeThatCannotBeFinishedSaysWhereTheEntryIs) {
  // 240 bytes of "é" before the letters: with the prefix, more than a name
  // holds.
  std::string long_old, long_new;
  for (int i = 0; i < 120; ++i) long_old += "\xC3\xA9";
  long_new = long_old + "foto.jpg";
  long_old += "FOTO.JPG";
  struct Case {
    const char* label;
    Played fs;
    std::string old_name;
    std::string new_name;
    bool way_back_fails;
  } cases[] = {
      {"way back open", Played::kFoldsCase, "FOTO.JPG", "foto.jpg", false},
      {"way back open, direct rename keeps case", Played::kFoldsCaseKeepsCase, "FOTO.JPG",
       "foto.jpg", false},
      {"way back fails", Played::kFoldsCase, "FOTO.JPG", "foto.jpg", true},
      {"way back fails, long name", Played::kFoldsCase, long_old, long_new, true},
  };
  const std::string kIo = "Input/output error (os error 5)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir dir;
    write_file(dir.path() / c.old_name, "jpg");
    write_file(dir.path() / "DCIM" / "x", "x");
    ScopedSystemCalls in_place(
        with_failing_renames(c.fs, [&c](const char* from, const char* to, unsigned) {
          if (std::strncmp(from, "clarimo-", 8) != 0) return false;
          return to == c.new_name || (c.way_back_fails && to == c.old_name);
        }));
    TreeMover mover(dir.str());
    const auto error = failure_of(mover.move(join(dir.str(), c.old_name), c.new_name));
    EXPECT_EQ(failure_of(mover.move(join(dir.str(), "DCIM"), "dcim")), std::nullopt);
    EXPECT_EQ(read_file(dir.path() / "dcim" / "x"), "x");
    if (!c.way_back_fails) {
      EXPECT_EQ(error, kIo);
      EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{c.old_name, "dcim"}));
      EXPECT_EQ(read_file(dir.path() / c.old_name), "jpg");
      continue;
    }
    const std::optional<std::string> temporary = temporary_in(dir.path(), c.old_name);
    ASSERT_TRUE(temporary);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{*temporary, "dcim"}));
    EXPECT_EQ(read_file(dir.path() / *temporary), "jpg");
    EXPECT_EQ(error, kIo + "; el elemento quedó con el nombre «" + *temporary + "»");
    // Within the bound of this one move, by which the run record's room is
    // sized, in bytes and in any other measure that adds up over texts, as
    // the size of a text escaped for JSON does: here bytes outside ASCII
    // weigh four.
    const auto bytes = [](std::string_view text) { return text.size(); };
    EXPECT_LE(error->size(), MoveErrorBound(+bytes)(c.old_name, c.new_name)) << c.label;
    const auto weighed = [](std::string_view text) {
      std::size_t weight = 0;
      for (const char byte : text) weight += static_cast<unsigned char>(byte) < 0x80 ? 1 : 4;
      return weight;
    };
    EXPECT_LE(weighed(*error), MoveErrorBound(+weighed)(c.old_name, c.new_name)) << c.label;
    // A long old name is cut, between characters, to its own length.
    EXPECT_LE(temporary->size(), 255u);
    if (c.old_name.size() > 128) {
      EXPECT_LE(temporary->size(), c.old_name.size());
      EXPECT_GE(temporary->size() + 3, c.old_name.size());
    }
  }
}

// One call of the system-call table as a move made it.
struct Call {
  std::string what;
  std::string name;  // the name looked up, made or renamed to
  unsigned flags = 0;
  int result = 0;  // 0 or errno
};

// The table in use with every call watched: `before` learns how many calls
// were made before this one, `after` sees each call made.
SystemCalls watched(std::function<void(std::size_t made)> before,
                    std::function<void(const Call&)> after) {
  const SystemCalls base = posix::system_calls();
  auto made = std::make_shared<std::size_t>(0);
  auto run = [=](Call call, auto&& invoke) {
    before(*made);
    errno = 0;
    auto result = invoke();
    const int error = errno;
    ++*made;
    call.result = error;
    after(call);
    errno = error;
    return result;
  };
  SystemCalls calls;
  calls.renameat2 = [=](int from_dir, const char* from, int to_dir, const char* to,
                        unsigned flags) {
    const int r = run(Call{"renameat2", to, flags, 0},
                      [&] { return base.renameat2(from_dir, from, to_dir, to, flags); });
    return r;
  };
  calls.statx = [=](int dir, const char* path, int flags, unsigned mask, struct statx* st) {
    return run(Call{"statx", path, 0, 0}, [&] { return base.statx(dir, path, flags, mask, st); });
  };
  calls.openat = [=](int dir, const char* path, int flags, mode_t mode) {
    return run(Call{"openat", path, static_cast<unsigned>(flags), 0},
               [&] { return base.openat(dir, path, flags, mode); });
  };
  calls.openat2 = [=](int dir, const char* path, const open_how& how) {
    return run(Call{"openat2", path, 0, 0}, [&] { return base.openat2(dir, path, how); });
  };
  calls.mkdirat = [=](int dir, const char* path, mode_t mode) {
    return run(Call{"mkdirat", path, 0, 0}, [&] { return base.mkdirat(dir, path, mode); });
  };
  calls.readdir = [=](DIR* stream) {
    return run(Call{"readdir", "", 0, 0}, [&] { return base.readdir(stream); });
  };
  return calls;
}

// The moves that each file system played is put through, one entry each:
// a file, a folder, a change of letter case only.
struct Mover {
  const char* label;
  const char* old_name;
  const char* new_name;
  bool is_folder;
};
constexpr Mover kMoves[] = {
    {"file", "clip 1.mov", "clip_1.mov", false},
    {"folder", "Dir One", "Dir_One", true},
    {"case", "FOTO.JPG", "foto.jpg", false},
};
constexpr Played kPlayedWithoutNoReplace[] = {Played::kItself, Played::kNoReplaceRefused,
                                              Played::kFoldsCase, Played::kFoldsCaseKeepsCase};

void make_entry(const sfs::path& root, const Mover& m) {
  if (m.is_folder) {
    write_file(root / m.old_name / "inner", "mine");
  } else {
    write_file(root / m.old_name, "mine");
  }
  write_file(root / "other.txt", "other");
}

// Every file below `root`, by content.
std::multiset<std::string> contents_below(const sfs::path& root) {
  std::multiset<std::string> contents;
  for (const auto& entry : sfs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) contents.insert(read_file(entry.path()));
  return contents;
}

// Where the entry of `m` is: its old name, its new one or a temporary name
// of the program's; checks that nothing else is there but `also` and that
// nothing is hidden.
std::string where_is(const sfs::path& root, const Mover& m, const std::set<std::string>& also) {
  std::string found;
  for (const std::string& name : names_in(root)) {
    EXPECT_NE(name[0], '.') << name;
    if (name == "other.txt" || also.count(name)) continue;
    EXPECT_TRUE(found.empty()) << "beside " << found << ": " << name;
    found = name;
  }
  EXPECT_EQ(read_file(root / "other.txt"), "other");
  if (found.empty()) return found;
  const bool known =
      found == m.old_name || found == m.new_name || temporary_in(root, m.old_name) == found;
  EXPECT_TRUE(known) << found;
  EXPECT_EQ(sfs::is_directory(root / found), m.is_folder) << found;
  if (m.is_folder) {
    EXPECT_EQ(names_in(root / found), (std::set<std::string>{"inner"}));
  }
  return found;
}

// Saves as an ordinary program does: opens the name for writing, creating
// it if no entry answers to it, and writes. Where names fold case an entry
// in other case answers. Returns whether the save was made, and whether it
// went into the moved entry itself.
struct Saved {
  bool made = false;
  bool into_the_entry = false;
};
Saved save_as_a_program_would(const sfs::path& root, const std::string& name, bool folds) {
  std::string open_name = name;
  if (folds) {
    for (const std::string& listed : names_in(root))
      if (::strcasecmp(listed.c_str(), name.c_str()) == 0) open_name = listed;
  }
  Saved saved;
  const sfs::path path = root / open_name;
  saved.into_the_entry = sfs::is_regular_file(path) && read_file(path) == "mine";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Saved{};
  saved.made = ::write(fd, "saved", 5) == 5;
  ::close(fd);
  return saved;
}

bool folds(Played fs) { return fs == Played::kFoldsCase || fs == Played::kFoldsCaseKeepsCase; }

// Another program saves a file under the new name at every point of a move:
// before it, between any two of its system calls, after it. What it saved
// is never lost, the entry stays whole, and the result tells where it is.
// One window stays: a file saved between the lookup that finds the name free
// and the rename, the very next call, is replaced by a file moved there.
TEST_F(FsTest, SaveUnderTheNewNameAtAnyStepOfAMoveIsKept) {
  for (const Played fs : kPlayedWithoutNoReplace) {
    for (const Mover& m : kMoves) {
      for (std::size_t step = 0;; ++step) {
        SCOPED_TRACE(std::string(m.label) + " on file system " +
                     std::to_string(static_cast<int>(fs)) + ", save before call " +
                     std::to_string(step));
        ScopedTempDir dir;
        make_entry(dir.path(), m);
        std::vector<Call> calls;
        Saved saved;
        bool save_done = false;
        std::optional<std::string> error;
        {
          ScopedSystemCalls played_fs(played(fs));
          ScopedSystemCalls watching(watched(
              [&](std::size_t made) {
                if (made != step || save_done) return;
                save_done = true;
                saved = save_as_a_program_would(dir.path(), m.new_name, folds(fs));
              },
              [&](const Call& call) { calls.push_back(call); }));
          TreeMover mover(dir.str());
          error = failure_of(mover.move(join(dir.str(), m.old_name), m.new_name));
        }
        const bool after_the_move = !save_done;
        if (after_the_move) saved = save_as_a_program_would(dir.path(), m.new_name, folds(fs));
        const bool in_window =
            !after_the_move && step > 0 && step < calls.size() && calls[step - 1].what == "statx" &&
            calls[step - 1].name == m.new_name && calls[step - 1].result == ENOENT &&
            calls[step].what == "renameat2" && calls[step].name == m.new_name;

        const std::multiset<std::string> contents = contents_below(dir.path());
        if (saved.made && !in_window) {
          EXPECT_EQ(contents.count("saved"), 1u);
        }
        if (!saved.into_the_entry) {
          EXPECT_EQ(contents.count("mine"), 1u);
        }
        // What was saved beside the entry; a save into the entry itself is
        // the entry, wherever it is.
        std::set<std::string> also;
        for (const std::string& name : names_in(dir.path()))
          if (!saved.into_the_entry && sfs::is_regular_file(dir.path() / name) &&
              read_file(dir.path() / name) == "saved")
            also.insert(name);
        const std::string at = where_is(dir.path(), m, also);
        if (!error) {
          EXPECT_EQ(at, m.new_name);
        } else if (at == m.old_name) {
          EXPECT_EQ(error->find("quedó"), std::string::npos) << *error;
        } else {
          EXPECT_EQ(*error,
                    "File exists (os error 17); el elemento quedó con el nombre «" + at + "»");
        }
        if (after_the_move) break;
      }
    }
  }
}

// A move stopped after any of its system calls, as by a kill, leaves the
// entry whole under its old name, its new one or, between the two steps of
// a change of case, a visible name of the program's; nothing beside it.
TEST_F(FsTest, MoveKilledAfterAnyCallLeavesTheEntryWhole) {
  for (const Played fs : kPlayedWithoutNoReplace) {
    for (const Mover& m : kMoves) {
      for (std::size_t calls = 1;; ++calls) {
        SCOPED_TRACE(std::string(m.label) + " on file system " +
                     std::to_string(static_cast<int>(fs)) + ", killed after call " +
                     std::to_string(calls));
        ScopedTempDir dir;
        make_entry(dir.path(), m);
        const int code = run_in_child([&] {
          ScopedSystemCalls played_fs(played(fs));
          std::size_t made = 0;
          ScopedSystemCalls watching(watched([](std::size_t) {},
                                             [&](const Call&) {
                                               if (++made == calls) end_child_now(1);
                                             }));
          TreeMover mover(dir.str());
          return mover.move(join(dir.str(), m.old_name), m.new_name).ok() ? 0 : 2;
        });
        ASSERT_GE(code, 0);
        const std::string at = where_is(dir.path(), m, {});
        EXPECT_EQ(contents_below(dir.path()), (std::multiset<std::string>{"mine", "other"}));
        if (code != 1) {
          EXPECT_EQ(code, 0);
          EXPECT_EQ(at, m.new_name);
          break;
        }
      }
    }
  }
}

// A rename that fails leaves nothing beside the entry.
TEST_F(FsTest, FailedRenameLeavesNothingBeside) {
  write_file(dir_.path() / "a b.txt", "ab");
  write_file(dir_.path() / "Dir One" / "inner", "in");
  ScopedSystemCalls in_place(
      with_failing_renames(Played::kNoReplaceRefused,
                           [](const char*, const char*, unsigned flags) { return flags == 0; }));
  TreeMover mover(dir_.str());
  EXPECT_EQ(failure_of(mover.move(at("a b.txt"), "a_b.txt")), "Input/output error (os error 5)");
  EXPECT_EQ(failure_of(mover.move(at("Dir One"), "Dir_One")), "Input/output error (os error 5)");
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"a b.txt", "Dir One"}));
  EXPECT_EQ(read_file(dir_.path() / "a b.txt"), "ab");
  EXPECT_EQ(read_file(dir_.path() / "Dir One" / "inner"), "in");
}

// A folder on the way to the entry that was swapped for a link after the
// scan: the move fails with the system's error and nothing outside the tree
// changes, whether the kernel resolves the folder in one call or the layer
// walks it a component at a time.
TEST_F(FsTest, FolderSwappedForALinkIsNeverFollowed) {
  struct Case {
    const char* label;
    bool openat2_missing;
    const char* error;
  } cases[] = {
      {"openat2", false, "Too many levels of symbolic links (os error 40)"},
      {"a component at a time", true, "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir dir;
    const sfs::path root = dir.path() / "media";
    const sfs::path outside = dir.path() / "private";
    write_file(root / "sub dir" / "x y.txt", "mine");
    write_file(root / "a" / "b" / "c d.txt", "mine");
    write_file(outside / "x y.txt", "private");
    write_file(outside / "b" / "c d.txt", "private");
    SystemCalls calls;
    if (c.openat2_missing) {
      calls.openat2 = [](int, const char*, const open_how&) {
        errno = ENOSYS;
        return -1;
      };
    }
    ScopedSystemCalls in_place(calls);
    TreeMover mover(root.string());
    sfs::rename(root / "sub dir", dir.path() / "moved away");
    sfs::create_directory_symlink(outside, root / "sub dir");
    sfs::rename(root / "a", dir.path() / "a moved away");
    sfs::create_directory_symlink(outside, root / "a");
    EXPECT_EQ(failure_of(mover.move(join(root.string(), "sub dir/x y.txt"), "x_y.txt")), c.error);
    EXPECT_EQ(failure_of(mover.move(join(root.string(), "a/b/c d.txt"), "c_d.txt")), c.error);
    EXPECT_EQ(names_in(outside), (std::set<std::string>{"x y.txt", "b"}));
    EXPECT_EQ(names_in(outside / "b"), (std::set<std::string>{"c d.txt"}));
    EXPECT_EQ(read_file(outside / "x y.txt"), "private");
  }
}

TEST_F(FsTest, MoveRefusesPathsOutsideItsTree) {
  write_file(dir_.path() / "tree" / "a b", "in");
  write_file(dir_.path() / "other" / "c d", "out");
  TreeMover mover(at("tree"));
  const char* kInvalid = "Invalid argument (os error 22)";
  EXPECT_EQ(failure_of(mover.move(at("other/c d"), "c_d")), kInvalid);
  EXPECT_EQ(failure_of(mover.move(at("treeish/a b"), "a_b")), kInvalid);
  EXPECT_EQ(failure_of(mover.move(at("tree/a b"), "../a_b")), kInvalid);
  EXPECT_EQ(failure_of(mover.move(at("tree/a b"), "..")), kInvalid);
  EXPECT_EQ(read_file(dir_.path() / "other" / "c d"), "out");
  EXPECT_EQ(failure_of(mover.move(at("tree/a b"), "a_b")), std::nullopt);
  EXPECT_EQ(read_file(dir_.path() / "tree" / "a_b"), "in");
  TreeMover nowhere(at("missing"));
  EXPECT_EQ(failure_of(nowhere.move(at("missing/x"), "y")),
            "No such file or directory (os error 2)");
}

// Between two moves in one folder, another program moves that folder, or a
// folder above it, elsewhere. The second move is never made where the
// folder went: it fails with the system's error, and nothing outside the
// tree's path is renamed. The first case keeps the folder in place.
TEST_F(FsTest, MoverOfAHeldRootNeverFollowsAFolderThatLeftItsPath) {
  struct Case {
    const char* what;
    const char* folder;                                        // of the two moves, below the tree
    std::vector<std::pair<const char*, const char*>> renames;  // below dir_
    const char* link_from;                                     // then a link here, to where it went
    const char* link_to;
    const char* error;  // of the second move; nullptr: it succeeds
  } cases[] = {
      {"nothing happens", "a/b", {}, nullptr, nullptr, nullptr},
      {"folder moved out",
       "a",
       {{"above/tree/a", "out/a"}},
       nullptr,
       nullptr,
       "No such file or directory (os error 2)"},
      {"folder swapped for a link to where it went",
       "a",
       {{"above/tree/a", "out/a"}},
       "above/tree/a",
       "out/a",
       "Too many levels of symbolic links (os error 40)"},
      {"folder above it swapped for a link",
       "a/b",
       {{"above/tree/a", "out/a"}},
       "above/tree/a",
       "out/a",
       "Too many levels of symbolic links (os error 40)"},
      {"root's folder renamed",
       "a/b",
       {{"above", "above moved"}},
       nullptr,
       nullptr,
       "No such file or directory (os error 2)"},
      {"root's folder swapped for a link to where it went",
       "a",
       {{"above", "above moved"}},
       "above",
       "above moved",
       nullptr},
      {"root's folder swapped for a link to a copy",
       "a",
       {{"above", "above moved"}},
       "above",
       "copy",
       "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    sfs::remove_all(dir_.path());
    sfs::create_directories(dir_.path() / "out");
    const sfs::path tree = dir_.path() / "above" / "tree";
    for (const char* name : {"x 1", "x 2"}) {
      write_file(tree / c.folder / name, name);
      write_file(dir_.path() / "copy" / "tree" / c.folder / name, "copy");
    }
    const NativePath root = (dir_.path() / "above" / "tree").string();
    HeldRoot held(root);
    ASSERT_EQ(failure_of(list_held(held, root, 0)), std::nullopt) << c.what;
    TreeMover mover(held);
    const std::string folder = root + "/" + c.folder;
    ASSERT_EQ(failure_of(mover.move(folder + "/x 1", "x_1")), std::nullopt) << c.what;
    for (const auto& [from, to] : c.renames) sfs::rename(dir_.path() / from, dir_.path() / to);
    if (c.link_from)
      sfs::create_directory_symlink(dir_.path() / c.link_to, dir_.path() / c.link_from);
    const auto second = failure_of(mover.move(folder + "/x 2", "x_2"));
    if (c.error)
      EXPECT_EQ(second, c.error) << c.what;
    else
      EXPECT_EQ(second, std::nullopt) << c.what;
    // Renamed only where the tree's path leads, and only when it succeeded.
    std::size_t renamed = 0;
    for (const auto& entry : sfs::recursive_directory_iterator(dir_.path()))
      if (entry.path().filename() == "x_2") {
        ++renamed;
        EXPECT_TRUE(sfs::exists(sfs::path(folder) / "x_2")) << c.what;
      }
    EXPECT_EQ(renamed, c.error ? 0u : 1u) << c.what;
  }
}

TEST_F(FsTest, NewFileWritesInPlaceAndKnowsWhereItIs) {
  sfs::create_directory(dir_.path() / "Old Name");
  Result<NewFile> created = create_new_file(at("Old Name/record.json"));
  ASSERT_EQ(failure_of(created), std::nullopt);
  NewFile& file = *created;
  // Runs of spaces longer than the writer's own buffer of them.
  const FilePiece frame[] = {{"[", 100000}, {"1", 300000}, {"]"}};
  EXPECT_EQ(failure_of(file.write_at(0, frame)), std::nullopt);
  const sfs::path old_path = dir_.path() / "Old Name" / "record.json";
  EXPECT_EQ(read_file(old_path),
            "[" + std::string(100000, ' ') + "1" + std::string(300000, ' ') + "]");
  const FilePiece inside[] = {{"2,"}};
  EXPECT_EQ(failure_of(file.write_at(1, inside)), std::nullopt);
  EXPECT_EQ(read_file(old_path).substr(0, 5), "[2,  ");
  EXPECT_EQ(sfs::file_size(old_path), 400003u);
  EXPECT_EQ(file.locate().ok() ? *file.locate() : "", at("Old Name/record.json"));
  sfs::rename(dir_.path() / "Old Name", dir_.path() / "New Name");
  EXPECT_EQ(file.locate().ok() ? *file.locate() : "", at("New Name/record.json"));
  const FilePiece last[] = {{"{}", 400001}};
  EXPECT_EQ(failure_of(file.write_at(0, last)), std::nullopt);
  EXPECT_EQ(failure_of(file.truncate(2)), std::nullopt);
  EXPECT_EQ(failure_of(file.close()), std::nullopt);
  EXPECT_EQ(read_file(dir_.path() / "New Name" / "record.json"), "{}");

  // No path names a file that was removed, or one whose name another took.
  Result<NewFile> removed = create_new_file(at("removed.json"));
  ASSERT_EQ(failure_of(removed), std::nullopt);
  sfs::remove(dir_.path() / "removed.json");
  ASSERT_FALSE(removed->locate().ok());
  EXPECT_EQ(removed->locate().error(), "No such file or directory (os error 2)");
  Result<NewFile> taken = create_new_file(at("taken.json"));
  ASSERT_EQ(failure_of(taken), std::nullopt);
  sfs::remove(dir_.path() / "taken.json");
  write_file(dir_.path() / "taken.json", "another");
  EXPECT_FALSE(taken->locate().ok());
}

// A write the system takes a few bytes at a time, or breaks off by a signal,
// still ends with every piece in place.
TEST_F(FsTest, WriteAtGoesOnAfterShortWrites) {
  const SystemCalls real = posix::system_calls();
  int calls = 0;
  SystemCalls short_writes;
  short_writes.pwritev = [&](int fd, const iovec* pieces, int, off_t offset) -> ssize_t {
    if (++calls % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    iovec first = pieces[0];
    first.iov_len = std::min<size_t>(first.iov_len, 3);
    return real.pwritev(fd, &first, 1, offset);
  };
  Result<NewFile> created = create_new_file(at("record.json"));
  ASSERT_EQ(failure_of(created), std::nullopt);
  {
    ScopedSystemCalls in_place(short_writes);
    const FilePiece pieces[] = {{"{\"a\":", 4}, {"[1,2]"}, {"", 2}, {"}"}};
    EXPECT_EQ(failure_of(created->write_at(0, pieces)), std::nullopt);
  }
  EXPECT_EQ(read_file(dir_.path() / "record.json"), "{\"a\":    [1,2]  }");
  EXPECT_GT(calls, 5);
}

// Written by pages, the pieces land as write_at lays them out, and no call
// crosses a page boundary.
TEST_F(FsTest, WriteAtByPagesNeverCrossesAPageBoundary) {
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const SystemCalls real = posix::system_calls();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;  // offset, end
  SystemCalls recorded;
  recorded.pwritev = [&](int fd, const iovec* pieces, int count, off_t offset) -> ssize_t {
    const ssize_t n = real.pwritev(fd, pieces, count, offset);
    if (n > 0) calls.push_back({offset, offset + n});
    return n;
  };
  const std::string long_text(page + 10, 'x');
  const struct {
    std::uint64_t offset;
    std::vector<FilePiece> pieces;
  } cases[] = {
      {0, {{"{", 3 * page}, {"]", 0}, {"}", 5}}},
      {7, {{long_text, page - 3}, {"end", 0}}},
      {page - 1, {{"ab", 2 * page + 1}}},
  };
  for (const auto& c : cases) {
    std::string want;
    for (const FilePiece& piece : c.pieces) want.append(piece.bytes).append(piece.spaces, ' ');
    Result<NewFile> created = create_new_file(at("paged.json"));
    ASSERT_EQ(failure_of(created), std::nullopt);
    calls.clear();
    {
      ScopedSystemCalls in_place(recorded);
      EXPECT_EQ(failure_of(created->write_at_by_pages(c.offset, c.pieces)), std::nullopt);
    }
    EXPECT_EQ(read_file(dir_.path() / "paged.json").substr(c.offset), want) << c.offset;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().first, c.offset);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
      EXPECT_EQ(calls[i].second, calls[i + 1].first) << c.offset << " call " << i;
    }
    for (const auto& [start, end] : calls) EXPECT_EQ((end - 1) / page, start / page) << start;
    EXPECT_EQ(calls.back().second, c.offset + want.size());
    created->discard();
  }
}

TEST_F(FsTest, DiscardRemovesOnlyTheFileItMade) {
  // Discarding removes the file it made, and nothing that took its place.
  Result<NewFile> gone = create_new_file(at("gone.json"));
  ASSERT_EQ(failure_of(gone), std::nullopt);
  gone->discard();
  EXPECT_FALSE(sfs::exists(dir_.path() / "gone.json"));
  Result<NewFile> replaced = create_new_file(at("replaced.json"));
  ASSERT_EQ(failure_of(replaced), std::nullopt);
  sfs::remove(dir_.path() / "replaced.json");
  write_file(dir_.path() / "replaced.json", "another");
  replaced->discard();
  EXPECT_EQ(read_file(dir_.path() / "replaced.json"), "another");
}

// A move's own bound covers the text of every code the system can report,
// whatever the move; the part that names a temporary name, only where a
// move can go through one: a change of letter case alone, in whatever form
// of ASCII letters.
TEST_F(FsTest, MoveErrorBoundCoversEveryErrorTextOfTheMove) {
  const auto bytes = [](std::string_view text) { return text.size(); };
  const MoveErrorBound bound(+bytes);
  const std::string lead = "; el elemento quedó con el nombre «clarimo-ffffffff-";
  struct Case {
    const char* old_name;
    const char* new_name;
    bool through_temporary;
  } cases[] = {
      {"a b.txt", "a_b.txt", false},
      {"FOTO.JPG", "foto.jpg", true},
      {"Foto.jpg", "FOTO.JPG", true},
      {"foto.jpg", "foto.jpg", false},
      {"foto.jpg", "foto.jpeg", false},
      {"Ünïcode", "ünïcode", false},
      {"Ü-A", "Ü-a", true},
  };
  std::size_t longest = 0;
  for (int code = 1; code < 4096; ++code) longest = std::max(longest, error_text(code).size());
  for (const Case& c : cases) {
    const std::size_t most = bound(c.old_name, c.new_name);
    for (int code = 1; code < 4096; ++code)
      EXPECT_LE(error_text(code).size(), most) << c.old_name << " " << code;
    const std::size_t left_under =
        longest + lead.size() + std::strlen(c.old_name) + std::strlen("»");
    if (c.through_temporary) {
      EXPECT_GE(most, left_under) << c.old_name;
    } else {
      EXPECT_LT(most, left_under) << c.old_name;
    }
  }
}

}  // namespace
}  // namespace clarimo::fs
