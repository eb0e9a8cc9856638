#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "core/test_support.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "win32_test_support.hpp"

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
    EXPECT_LE(text.size(), longest_error_text_size());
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
  FolderListing listing = list_folder(dir_.native());
  EXPECT_EQ(listing.error, "");
  EXPECT_FALSE(listing.exact_lookups);
  std::map<std::string, bool> kinds;
  for (const FolderEntry& entry : listing.entries) {
    kinds[to_utf8(entry.name)] = entry.is_folder;
    EXPECT_FALSE(entry.is_link);
  }
  EXPECT_EQ(kinds, (std::map<std::string, bool>{
                       {"a.txt", false}, {"Sub", true}, {"Caf\u00e9.txt", false}}));

  EXPECT_TRUE(list_folder(at("Sub")).entries.empty());
  EXPECT_EQ(list_folder(at("Sub")).error, "");
  const FolderListing missing = list_folder(at("missing"));
  EXPECT_TRUE(missing.error.ends_with("(os error 3)")) << missing.error;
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

TEST_F(FsWin32Test, ChangeOfLetterCaseOnly) {
  if (win32_test::under_wine())
    GTEST_SKIP() << "Wine reports a rename to another case of the same name as done and keeps the "
                    "old name";
  write_file(dir_.path() / "FOTO.JPG", "jpg");
  TreeMover mover(dir_.native());
  ASSERT_TRUE(mover.move(at("FOTO.JPG"), L"FOTO.jpg").ok());
  const FolderListing listing = list_folder(dir_.native());
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, L"FOTO.jpg");
}

TEST_F(FsWin32Test, FoldersAndNewFiles) {
  ASSERT_TRUE(create_folders(at("one/two/three")).ok());
  EXPECT_TRUE(sfs::is_directory(dir_.path() / "one" / "two" / "three"));
  EXPECT_TRUE(create_folders(at("one/two")).ok());
  write_file(dir_.path() / "plain");
  EXPECT_FALSE(create_folders(at("plain/x")).ok());
  EXPECT_FALSE(create_folders(at("plain")).ok());

  CreateOutcome made = create_new_file(at("one/record.json"));
  ASSERT_EQ(made.error, "");
  ASSERT_TRUE(made.file.reserve(100).ok());
  ASSERT_TRUE(made.file.rewrite("{}").ok());
  const CreateOutcome again = create_new_file(at("one/RECORD.json"));
  EXPECT_TRUE(again.already_exists);
  EXPECT_EQ(again.error, error_text(ERROR_FILE_EXISTS));
  EXPECT_EQ(made.file.current_path(), at("one/record.json"));
  // The file is followed through a rename of the folder above it.
  ASSERT_TRUE(MoveFileExW(at("one").c_str(), at("uno").c_str(), 0));
  if (win32_test::under_wine()) {
    std::cout << "[ SKIPPED  ] Wine reports the path an open file had when it was opened\n";
  } else {
    EXPECT_EQ(made.file.current_path(), at("uno/record.json"));
  }
  ASSERT_TRUE(made.file.close().ok());
  EXPECT_EQ(read_file(dir_.path() / "uno" / "record.json"), "{}");

  CreateOutcome dropped = create_new_file(at("dropped.json"));
  ASSERT_EQ(dropped.error, "");
  dropped.file.discard();
  EXPECT_FALSE(sfs::exists(dir_.path() / "dropped.json"));
}

TEST_F(FsWin32Test, CurrentDirectoryClockAndThreads) {
  clarimo::testing::ScopedCurrentDir in(dir_.path());
  EXPECT_EQ(canonical_folder(current_directory()), dir_.native());

  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  const std::uint64_t read = clock::system_clock().unix_seconds_now();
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
