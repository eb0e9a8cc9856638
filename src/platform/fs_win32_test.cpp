#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/fs_win32_calls.hpp"
#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "testing/platform/disk_support.hpp"
#include "testing/platform/result_testing.hpp"
#include "testing/platform/win32_test_support.hpp"

namespace clarimo::fs {
namespace {

namespace sfs = std::filesystem;
using clarimo::testing::read_file;
using clarimo::testing::ScopedTempDir;
using clarimo::testing::write_file;

TEST(TextWin32Test, Utf16AndUtf8) {
  struct Case {
    NativePath native;
    std::string utf8;
    bool whole;  // from_utf8 of the text gives the native name back
  } cases[] = {
      {L"plain.txt", "plain.txt", true},
      {L"Caf\u00e9 \u5199\u771f", "Caf\u00e9 \u5199\u771f", true},
      {L"x\xD83D\xDE00y", "x\U0001F600y", true},
      {L"a\xD800"
       L"b",
       "a\uFFFDb", false},
      {L"a\xDC00", "a\uFFFD", false},
      {L"\xDE00\xD83D", "\uFFFD\uFFFD", false},
      {L"\uFFFD", "\uFFFD", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf8(c.native), c.utf8) << c.utf8;
    std::string appended = "<";
    EXPECT_EQ(append_text(appended, c.native), c.whole) << c.utf8;
    EXPECT_EQ(appended, "<" + c.utf8) << c.utf8;
    if (c.whole) {
      EXPECT_EQ(from_utf8(c.utf8), c.native) << c.utf8;
    }
  }
  // Bytes that are not UTF-8 reach the system as U+FFFD.
  EXPECT_EQ(from_utf8("caf\xE9"), L"caf\uFFFD");
}

TEST(ErrorTextWin32Test, MessageTrimmedThenCode) {
  for (int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS}) {
    const std::string text = error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(tail)) << text;
    const std::string message = text.substr(0, text.size() - tail.size());
    EXPECT_FALSE(message.empty()) << text;
    EXPECT_FALSE(clarimo::text::is_white_space(static_cast<unsigned char>(message.back()))) << text;
    EXPECT_EQ(clarimo::text::sanitize_utf8(text), text);
    // Within the bound by which the run record's room is sized.
    const auto bytes = [](std::string_view t) { return t.size(); };
    EXPECT_LE(text.size(), MoveErrorBound(+bytes)("a", "b"));
  }
}

TEST(ErrorTextWin32Test, WindowsWording) {
  if (win32_test::under_wine()) GTEST_SKIP() << "Wine's message table words its texts otherwise";
  EXPECT_EQ(error_text(ERROR_FILE_NOT_FOUND),
            "The system cannot find the file specified. (os error 2)");
}

class FsWin32Test : public ::testing::Test {
 protected:
  NativePath at(const std::string& relative) const {
    return join(dir_.native(), from_utf8(clarimo::testing::os_rel(relative)));
  }
  ScopedTempDir dir_;
};

TEST_F(FsWin32Test, ListingGivesNamesAndKinds) {
  write_file(dir_.path() / "a.txt");
  sfs::create_directory(dir_.path() / "Sub");
  write_file(dir_.path() / clarimo::testing::u8path("Caf\u00e9.txt"));
  Result<FolderListing> listing = list_folder(dir_.native());
  ASSERT_EQ(failure_of(listing), std::nullopt);
  EXPECT_FALSE(listing->exact_lookups);
  std::map<std::string, bool> kinds;
  for (const FolderEntry& entry : listing->entries) {
    kinds[to_utf8(entry.name)] = entry.is_folder;
    EXPECT_FALSE(entry.is_link);
  }
  EXPECT_EQ(kinds, (std::map<std::string, bool>{
                       {"a.txt", false}, {"Sub", true}, {"Caf\u00e9.txt", false}}));

  const Result<FolderListing> empty = list_folder(at("Sub"));
  ASSERT_EQ(failure_of(empty), std::nullopt);
  EXPECT_TRUE(empty->entries.empty());
  const Result<FolderListing> missing = list_folder(at("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().ends_with("(os error 3)")) << missing.error();
  EXPECT_EQ(missing.kind(), ErrorKind::kNotFound);
}

TEST_F(FsWin32Test, CanonicalFolderHasTheExtendedLengthPrefix) {
  write_file(dir_.path() / "f.txt");
  EXPECT_EQ(canonical_folder(L"C:\\"), std::optional<NativePath>(L"\\\\?\\C:\\"));
  EXPECT_EQ(canonical_folder(L"c:/"), std::optional<NativePath>(L"\\\\?\\C:\\"));
  EXPECT_EQ(canonical_folder(at("f.txt")), std::nullopt);
  EXPECT_EQ(canonical_folder(at("missing")), std::nullopt);
  EXPECT_EQ(canonical_folder(NativePath(L"C:\\\0x", 5)), std::nullopt);
}

// The file system compares names without regard to case, and so does the
// existence test.
TEST_F(FsWin32Test, ExistenceIgnoresCase) {
  write_file(dir_.path() / "Foto.jpg");
  sfs::create_directory(dir_.path() / "Sub");
  EXPECT_TRUE(exists(at("FOTO.JPG")));
  EXPECT_TRUE(exists(at("sub")));
  EXPECT_FALSE(exists(at("other.jpg")));
  const FolderProbe probe(dir_.native());
  EXPECT_TRUE(probe.exists(L"foto.JPG"));
  EXPECT_FALSE(probe.exists(L"Sub\\..\\Foto.jpg"));
  EXPECT_FALSE(probe.exists(L"missing"));
}

// A scan's root is held from its first listing: a mover made from it starts
// at that folder and never opens the root by its path; one made from a root
// that no listing opened moves nothing.
TEST_F(FsWin32Test, MoverOfAHeldRootMovesBelowIt) {
  write_file(dir_.path() / "root" / "a b.txt", "ab");
  HeldRoot unopened(at("root"));
  EXPECT_EQ(TreeMover(unopened).move(at("root/a b.txt"), L"a_b.txt").ok(), false);
  HeldRoot root(at("root"));
  const Result<FolderListing> listed = list_held(root, root.path(), 0);
  ASSERT_EQ(failure_of(listed), std::nullopt);
  ASSERT_EQ(listed->entries.size(), 1u);
  EXPECT_TRUE(TreeMover(root).move(at("root/a b.txt"), L"a_b.txt").ok());
  EXPECT_EQ(read_file(dir_.path() / "root" / "a_b.txt"), "ab");
}

TEST_F(FsWin32Test, MovesNeverReplaceNorLeaveTheFolder) {
  write_file(dir_.path() / "a.txt", "a");
  write_file(dir_.path() / "b.txt", "b");
  write_file(dir_.path() / "Sub" / "c.txt", "c");
  TreeMover mover(dir_.native());
  struct Case {
    const char* from;
    NativePath new_name;
    int error;  // 0 for a move that succeeds
  } cases[] = {
      {"a.txt", L"b.txt", ERROR_ALREADY_EXISTS},
      {"a.txt", L"B.TXT", ERROR_ALREADY_EXISTS},
      {"a.txt", L"Sub", ERROR_ALREADY_EXISTS},
      {"a.txt", L"..\\out.txt", ERROR_INVALID_NAME},
      {"a.txt", L"x/y.txt", ERROR_INVALID_NAME},
      {"a.txt", L"a.txt:stream", ERROR_INVALID_NAME},
      {"missing.txt", L"m.txt", ERROR_FILE_NOT_FOUND},
      {"Sub/c.txt", L"d.txt", 0},
      {"Sub", L"Sub2", 0},
      {"a.txt", L"e.txt", 0},
  };
  for (const auto& c : cases) {
    const Result<void> moved = mover.move(at(c.from), c.new_name);
    EXPECT_EQ(moved.ok() ? 0 : 1, c.error ? 1 : 0) << c.from;
    if (c.error) {
      EXPECT_EQ(moved.error(), error_text(c.error)) << c.from;
    }
  }
  EXPECT_EQ(read_file(dir_.path() / "b.txt"), "b");
  EXPECT_EQ(read_file(dir_.path() / "e.txt"), "a");
  EXPECT_EQ(read_file(dir_.path() / "Sub2" / "d.txt"), "c");
  EXPECT_FALSE(sfs::exists(dir_.path().parent_path() / "out.txt"));
  // A path outside the tree is refused.
  EXPECT_FALSE(mover.move(L"C:\\windows\\win.ini", L"x.ini").ok());
}

// While the mover works in a folder, that folder and the ones above it stay
// where they are: no one can rename them or put a link in their place.
TEST_F(FsWin32Test, FoldersOfAMoveAreHeldInPlace) {
  write_file(dir_.path() / "A" / "x y.txt");
  write_file(dir_.path() / "A" / "u v.txt");
  {
    TreeMover mover(dir_.native());
    ASSERT_TRUE(mover.move(at("A/x y.txt"), L"x_y.txt").ok());
    EXPECT_FALSE(MoveFileExW(at("A").c_str(), at("B").c_str(), 0));
    EXPECT_TRUE(mover.move(at("A/u v.txt"), L"u_v.txt").ok());
  }
  EXPECT_TRUE(MoveFileExW(at("A").c_str(), at("B").c_str(), 0));
  EXPECT_TRUE(sfs::exists(dir_.path() / "B" / "x_y.txt"));
  EXPECT_TRUE(sfs::exists(dir_.path() / "B" / "u_v.txt"));
}

// Moves deepest first go up the tree: the folders above stay held, the ones
// left below are let go.
TEST_F(FsWin32Test, FoldersLeftBelowAreLetGo) {
  write_file(dir_.path() / "A" / "B" / "C" / "x y.txt");
  write_file(dir_.path() / "A" / "u v.txt");
  TreeMover mover(dir_.native());
  ASSERT_TRUE(mover.move(at("A/B/C/x y.txt"), L"x_y.txt").ok());
  EXPECT_FALSE(MoveFileExW(at("A/B/C").c_str(), at("A/B/C2").c_str(), 0));
  ASSERT_TRUE(mover.move(at("A/B/C"), L"D").ok());
  ASSERT_TRUE(mover.move(at("A/u v.txt"), L"u_v.txt").ok());
  EXPECT_TRUE(MoveFileExW(at("A/B").c_str(), at("A/B2").c_str(), 0));
  EXPECT_FALSE(MoveFileExW(at("A").c_str(), at("A2").c_str(), 0));
  // Down again, through the folder renamed meanwhile.
  ASSERT_TRUE(mover.move(at("A/B2/D"), L"E").ok());
  EXPECT_FALSE(MoveFileExW(at("A/B2").c_str(), at("A/B3").c_str(), 0));
  EXPECT_FALSE(mover.move(at("A/B/D"), L"F").ok());
  EXPECT_TRUE(sfs::exists(dir_.path() / "A" / "B2" / "E" / "x_y.txt"));
}

// What a move asked of the system, call by call.
struct MoveCalls {
  struct Move {
    NativePath from, to;
    DWORD flags;
  };
  struct Open {
    NativePath path;
    DWORD access, share, disposition, flags;
    HANDLE handle;
  };
  struct Rename {
    HANDLE file;
    FILE_INFO_BY_HANDLE_CLASS info_class;
    DWORD size;
    DWORD rename_flags;  // the Flags member, where ReplaceIfExists stands otherwise
    HANDLE root;
    DWORD name_length;
    NativePath name;  // the whole FileName member, by its length
  };
  std::vector<Move> moves;
  std::vector<Open> opens;
  std::vector<Rename> renames;
};

// How the test's stand-in answers a call: the system's own call, or a
// failure with that error.
constexpr DWORD kSystemsOwn = 0;

// The second attempt's class, and its flag that would let it replace.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// Records every call, answers MoveFileExW and the open of the entry as told;
// the second attempt is the system's own, a failure with `rename_error`, or
// with `rename_done` the same rename through the older class that Wine
// implements (FileRenameInfo, ReplaceIfExists from the flags).
windows::SystemCalls recording(MoveCalls& log, DWORD move_error, DWORD open_error,
                               DWORD rename_error, bool rename_done) {
  windows::SystemCalls calls;
  calls.MoveFileExW = [&log, move_error](const wchar_t* from, const wchar_t* to, DWORD flags) {
    log.moves.push_back({from, to, flags});
    if (move_error == kSystemsOwn) return ::MoveFileExW(from, to, flags);
    SetLastError(move_error);
    return FALSE;
  };
  calls.CreateFileW = [&log, open_error](const wchar_t* path, DWORD access, DWORD share,
                                         SECURITY_ATTRIBUTES* security, DWORD disposition,
                                         DWORD flags, HANDLE template_file) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (open_error == kSystemsOwn)
      h = ::CreateFileW(path, access, share, security, disposition, flags, template_file);
    else
      SetLastError(open_error);
    log.opens.push_back({path, access, share, disposition, flags, h});
    return h;
  };
  calls.SetFileInformationByHandle = [&log, rename_error, rename_done](
                                         HANDLE file, FILE_INFO_BY_HANDLE_CLASS info_class,
                                         void* info, DWORD size) {
    const auto* rename = static_cast<const FILE_RENAME_INFO*>(info);
    DWORD rename_flags;
    std::memcpy(&rename_flags, info, sizeof rename_flags);
    log.renames.push_back({file, info_class, size, rename_flags, rename->RootDirectory,
                           rename->FileNameLength,
                           NativePath(rename->FileName, rename->FileNameLength / sizeof(wchar_t))});
    if (rename_done) {
      std::vector<unsigned char> older(static_cast<const unsigned char*>(info),
                                       static_cast<const unsigned char*>(info) + size);
      auto* as_older = reinterpret_cast<FILE_RENAME_INFO*>(older.data());
      std::memset(older.data(), 0, offsetof(FILE_RENAME_INFO, RootDirectory));
      as_older->ReplaceIfExists = (rename_flags & kRenameReplaceIfExists) != 0;
      return ::SetFileInformationByHandle(file, FileRenameInfo, as_older, size);
    }
    if (rename_error == kSystemsOwn)
      return ::SetFileInformationByHandle(file, info_class, info, size);
    SetLastError(rename_error);
    return FALSE;
  };
  return calls;
}

// A move the system refuses with access denied is tried once more through a
// handle on the entry, renamed with POSIX semantics and never replacing; the
// first error is the one kept. Other refusals are not tried again, and no
// attempt ever asks to replace.
TEST_F(FsWin32Test, SecondAttemptOnlyAfterAccessDenied) {
  const bool wine = win32_test::under_wine();
  struct Case {
    const char* what;
    DWORD move_error;    // what MoveFileExW answers
    DWORD open_error;    // what the open of the entry answers
    DWORD rename_error;  // what the second attempt answers
    bool rename_done;    // the second attempt renames the entry
    const char* new_name;
    bool retried;  // whether the entry was opened for the second attempt
    DWORD error;   // the move's error, 0 when it succeeds
  } cases[] = {
      {"plain move", kSystemsOwn, 0, 0, false, "a_b.txt", false, 0},
      {"taken name", kSystemsOwn, 0, 0, false, "taken.txt", false, ERROR_ALREADY_EXISTS},
      {"taken name in another case", kSystemsOwn, 0, 0, false, "TAKEN.txt", false,
       ERROR_ALREADY_EXISTS},
      {"sharing violation", ERROR_SHARING_VIOLATION, 0, 0, false, "a_b.txt", false,
       ERROR_SHARING_VIOLATION},
      {"entry gone", ERROR_FILE_NOT_FOUND, 0, 0, false, "a_b.txt", false, ERROR_FILE_NOT_FOUND},
      {"denied, second attempt renames", ERROR_ACCESS_DENIED, kSystemsOwn, 0, true, "a_b.txt", true,
       0},
      {"denied, second attempt onto a taken name", ERROR_ACCESS_DENIED, kSystemsOwn, 0, true,
       "taken.txt", true, ERROR_ACCESS_DENIED},
      {"denied, second attempt refused", ERROR_ACCESS_DENIED, kSystemsOwn, ERROR_NOT_SUPPORTED,
       false, "a_b.txt", true, ERROR_ACCESS_DENIED},
      // Wine does not implement FileRenameInfoEx; Windows renames here.
      {"denied, the system's own second attempt", ERROR_ACCESS_DENIED, kSystemsOwn, kSystemsOwn,
       false, "a_b.txt", true, wine ? DWORD{ERROR_ACCESS_DENIED} : 0},
      {"denied, entry cannot be opened", ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, 0, false,
       "a_b.txt", true, ERROR_ACCESS_DENIED},
  };
  ScopedTempDir cwd;
  clarimo::testing::ScopedCurrentDir in(cwd.path());
  int number = 0;
  for (const auto& c : cases) {
    const std::string folder = "case " + std::to_string(++number);
    write_file(dir_.path() / folder / "a b.txt", "a");
    write_file(dir_.path() / folder / "taken.txt", "t");
    const NativePath from = at(folder + "/a b.txt");
    const NativePath to = at(folder + "/" + c.new_name);
    MoveCalls log;
    Result<void> moved = Result<void>::failure("not run");
    {
      windows::ScopedSystemCalls in_place(
          recording(log, c.move_error, c.open_error, c.rename_error, c.rename_done));
      TreeMover mover(dir_.native());
      moved = mover.move(from, from_utf8(c.new_name));
    }
    SCOPED_TRACE(c.what);
    EXPECT_EQ(moved.ok(), c.error == 0) << (moved.ok() ? "" : moved.error());
    if (c.error) {
      EXPECT_EQ(moved.error(), error_text(static_cast<int>(c.error)));
    }

    ASSERT_EQ(log.moves.size(), 1u);
    EXPECT_EQ(log.moves[0].from, from);
    EXPECT_EQ(log.moves[0].to, to);
    EXPECT_EQ(log.moves[0].flags, 0u) << "MoveFileExW flags";

    if (!c.retried) {
      EXPECT_TRUE(log.opens.empty());
      EXPECT_TRUE(log.renames.empty());
    } else {
      ASSERT_EQ(log.opens.size(), 1u);
      const MoveCalls::Open& open = log.opens[0];
      EXPECT_EQ(open.path, from);
      EXPECT_EQ(open.access & DELETE, DWORD{DELETE});
      EXPECT_EQ(open.share, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE});
      EXPECT_EQ(open.disposition, DWORD{OPEN_EXISTING});
      // Folders too, and a link itself rather than what it points to.
      EXPECT_EQ(open.flags & (FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT),
                DWORD{FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT});
      if (c.open_error != kSystemsOwn) {
        EXPECT_TRUE(log.renames.empty());
      } else {
        ASSERT_EQ(log.renames.size(), 1u);
        const MoveCalls::Rename& rename = log.renames[0];
        EXPECT_EQ(rename.file, open.handle);
        EXPECT_EQ(rename.info_class, kFileRenameInfoEx);
        EXPECT_EQ(rename.rename_flags, kRenamePosixSemantics);
        // No root handle: the name is the whole target path, which the
        // system does not resolve against the current directory.
        EXPECT_EQ(rename.root, nullptr);
        EXPECT_EQ(rename.name_length, to.size() * sizeof(wchar_t));
        EXPECT_EQ(rename.name, to);
        EXPECT_GE(rename.size, offsetof(FILE_RENAME_INFO, FileName) + rename.name_length);
      }
    }

    std::map<std::string, std::string> want = {{"taken.txt", "t"}};
    want[c.error ? "a b.txt" : c.new_name] = "a";
    std::map<std::string, std::string> found;
    for (const auto& entry : sfs::directory_iterator(dir_.path() / folder))
      found[clarimo::testing::utf8_of(entry.path().filename())] = read_file(entry.path());
    EXPECT_EQ(found, want);
  }
  EXPECT_TRUE(sfs::is_empty(cwd.path())) << "a move landed in the current directory";
}

TEST_F(FsWin32Test, ChangeOfLetterCaseOnly) {
  if (win32_test::under_wine())
    GTEST_SKIP() << "Wine reports a rename to another case of the same name as done and keeps the "
                    "old name";
  write_file(dir_.path() / "FOTO.JPG", "jpg");
  TreeMover mover(dir_.native());
  ASSERT_TRUE(mover.move(at("FOTO.JPG"), L"FOTO.jpg").ok());
  const Result<FolderListing> listing = list_folder(dir_.native());
  ASSERT_EQ(failure_of(listing), std::nullopt);
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].name, L"FOTO.jpg");
}

TEST_F(FsWin32Test, FoldersAndNewFiles) {
  ASSERT_TRUE(create_folders(at("one/two/three")).ok());
  EXPECT_TRUE(sfs::is_directory(dir_.path() / "one" / "two" / "three"));
  EXPECT_TRUE(create_folders(at("one/two")).ok());
  write_file(dir_.path() / "plain");
  EXPECT_FALSE(create_folders(at("plain/x")).ok());
  EXPECT_FALSE(create_folders(at("plain")).ok());

  Result<NewFile> made = create_new_file(at("one/record.json"));
  ASSERT_EQ(failure_of(made), std::nullopt);
  const FilePiece frame[] = {{"[", 98}, {"]"}};
  ASSERT_TRUE(made->write_at(0, frame).ok());
  const FilePiece move[] = {{"1,"}};
  ASSERT_TRUE(made->write_at(1, move).ok());
  const FilePiece last[] = {{"{}", 98}};
  ASSERT_TRUE(made->write_at(0, last).ok());
  ASSERT_TRUE(made->truncate(2).ok());
  const Result<NewFile> again = create_new_file(at("one/RECORD.json"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.kind(), ErrorKind::kAlreadyExists);
  EXPECT_EQ(again.error(), error_text(ERROR_FILE_EXISTS));
  const Result<NewFile> nowhere = create_new_file(at("no/such/record.json"));
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.kind(), ErrorKind::kNotFound);
  EXPECT_EQ(nowhere.error(), error_text(ERROR_PATH_NOT_FOUND));
  const auto located = [](const NewFile& file) {
    const Result<NativePath> where = file.locate();
    return where.ok() ? *where : NativePath();
  };
  EXPECT_EQ(located(*made), at("one/record.json"));
  // The file is followed through a rename of the folder above it.
  ASSERT_TRUE(MoveFileExW(at("one").c_str(), at("uno").c_str(), 0));
  if (win32_test::under_wine()) {
    std::cout << "[ SKIPPED  ] Wine reports the path an open file had when it was opened\n";
  } else {
    EXPECT_EQ(located(*made), at("uno/record.json"));
  }
  ASSERT_TRUE(made->close().ok());
  EXPECT_EQ(read_file(dir_.path() / "uno" / "record.json"), "{}");

  Result<NewFile> framed = create_new_file(at("framed.json"));
  ASSERT_EQ(failure_of(framed), std::nullopt);
  ASSERT_TRUE(framed->write_at(0, frame).ok());
  ASSERT_TRUE(framed->write_at(1, move).ok());
  ASSERT_TRUE(framed->close().ok());
  EXPECT_EQ(read_file(dir_.path() / "framed.json"), "[1," + std::string(96, ' ') + "]");

  // No path names a file that another program removed while it was open.
  Result<NewFile> removed = create_new_file(at("removed.json"));
  ASSERT_EQ(failure_of(removed), std::nullopt);
  ASSERT_TRUE(DeleteFileW(at("removed.json").c_str()));
  if (win32_test::under_wine()) {
    std::cout << "[ SKIPPED  ] Wine keeps a file deleted while open under its name, not marked "
                 "delete-pending, until it is closed\n";
  } else {
    EXPECT_EQ(located(*removed), NativePath());
  }

  Result<NewFile> dropped = create_new_file(at("dropped.json"));
  ASSERT_EQ(failure_of(dropped), std::nullopt);
  dropped->discard();
  EXPECT_FALSE(sfs::exists(dir_.path() / "dropped.json"));
}

TEST_F(FsWin32Test, CurrentDirectoryClockAndThreads) {
  clarimo::testing::ScopedCurrentDir in(dir_.path());
  EXPECT_EQ(canonical_folder(current_directory()), dir_.native());

  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  const std::uint64_t read = clock::unix_seconds_now();
  EXPECT_LE(read >= now ? read - now : now - read, 2u);

  // Deep recursion needs the stack asked for, far beyond the default 1 MiB.
  bool ran = false;
  const auto started = thread::run_with_stack(64 << 20, "deep", [&] {
    volatile char big[32 << 20];
    big[0] = 1;
    big[sizeof big - 1] = 1;
    ran = big[0] == 1;
  });
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace clarimo::fs
