// The apply on Windows while another program acts in the folders it works
// in: the root is held from before the fresh scan's listing to the last move,
// and each move's folders while it is made, so the system refuses to move
// them; the run record removed while the moves run is written again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/apply.hpp"
#include "core/run_record.hpp"
#include "core/scan.hpp"
#include "testing/core/env_testing.hpp"
#include "testing/core/record_values.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/core/test_support.hpp"
// Also declares the system calls themselves (MoveFileExW).
#include "platform/fs_win32_calls.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
using testing::os_rel;
using testing::page_options;
using testing::read_file;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::write_file;

// Whether the system renamed the folder; puts it back if it did.
bool renamed_meanwhile(const sfs::path& folder, const sfs::path& elsewhere) {
  if (!MoveFileExW(folder.c_str(), elsewhere.c_str(), 0)) return false;
  MoveFileExW(elsewhere.c_str(), folder.c_str(), 0);
  return true;
}

constexpr const char* kWineShares =
    "Wine lets a folder be renamed while a folder inside it is held open without delete "
    "sharing; Windows refuses";

// Between the fresh scan and the moves, a folder above the root cannot be
// renamed (so not swapped for a link either): the moves are made in the
// folder that was scanned, at the paths the record names.
TEST(ApplyHoldTest, FolderAboveTheRootStaysInPlaceAfterTheFreshScan) {
  ScopedTempDir tree;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  const sfs::path media = tree.path() / "above" / "media";
  write_file(media / "a b.txt", "ab");
  write_file(media / "sub dir" / "x y.txt", "xy");
  const std::string root = testing::utf8_of(media);
  bool renamed = false;
  testing::MeddleAfterScanEnv try_rename_after_scan(
      [&] { renamed = renamed_meanwhile(tree.path() / "above", tree.path() / "above moved"); });
  Result<ApplyResult> r =
      apply_changes(try_rename_after_scan, root, page_options(), testing::scanned_ids(root));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->appliedCount, 3u);
  EXPECT_EQ(read_file(media / "a_b.txt"), "ab");
  EXPECT_EQ(read_file(media / "sub_dir" / "x_y.txt"), "xy");
  if (renamed) GTEST_SKIP() << kWineShares;
}

// A subfolder that another program tries to move out of the root right after
// the first move in it stays where it is: the remaining moves are made there.
TEST(ApplyHoldTest, SubfolderCannotLeaveTheRootBetweenTwoMoves) {
  ScopedTempDir tree;
  ScopedTempDir outside;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  for (const char* name : {"a a.txt", "b b.txt", "c c.txt"})
    write_file(tree.path() / "sub dir" / name, name);
  const std::vector<std::uint32_t> ids = testing::scanned_ids(tree.str());

  bool renamed = false;
  testing::MeddleAfterFirstMoveEnv moving_out([&](const fs::NativePath&) {
    renamed = renamed_meanwhile(tree.path() / "sub dir", outside.path() / "sub dir");
  });
  Result<ApplyResult> r = apply_changes(moving_out, tree.str(), page_options(), ids);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->appliedCount, 4u);
  EXPECT_EQ(r->failedCount, 0u);
  for (const char* name : {"a_a.txt", "b_b.txt", "c_c.txt"})
    EXPECT_TRUE(sfs::exists(tree.path() / "sub_dir" / name)) << name;
  if (renamed) GTEST_SKIP() << "Wine lets a folder held open without delete sharing be renamed";
}

// The record deleted after the first move: it is written again, and the
// result names a file that holds it.
TEST(ApplyWin32Test, RecordRemovedDuringTheMovesIsWrittenAgain) {
  ScopedTempDir tree;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  write_file(tree.path() / "a b.txt", "ab");
  write_file(tree.path() / "c d.txt", "cd");
  const std::vector<std::uint32_t> ids = testing::scanned_ids(tree.str());

  bool removed = false;
  testing::MeddleAfterFirstMoveEnv removing([&](const fs::NativePath&) {
    removed = true;
    const sfs::path record = testing::record_in(cwd.path() / "outputs");
    EXPECT_TRUE(DeleteFileW(record.c_str())) << GetLastError();
  });
  const Result<ApplyResult> r = apply_changes(removing, tree.str(), page_options(), ids);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(removed);
  EXPECT_EQ(r->appliedCount, 2u);
  const std::string record = read_file(fs::from_utf8(r->logPath));
  ASSERT_FALSE(record.empty()) << r->logPath;
  EXPECT_EQ(read_applied_items(nlohmann::json::parse(record)["applied"]).size(), 2u);
}

// The final record takes the frame's place by one move that replaces it:
// until then the record's name holds the frame, a valid record of the moves
// made, and afterwards the final record, with nothing left beside it.
TEST(ApplyWin32Test, FinalRecordTakesTheFramesPlaceInOneMove) {
  ScopedTempDir tree;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  write_file(tree.path() / "a b.txt", "ab");
  write_file(tree.path() / "c d.txt", "cd");
  const std::vector<std::uint32_t> ids = testing::scanned_ids(tree.str());

  const fs::windows::SystemCalls real = fs::windows::system_calls();
  std::size_t listed_before = 0;
  int replacing = 0;
  fs::windows::SystemCalls watching;
  watching.MoveFileExW = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
    if (flags & MOVEFILE_REPLACE_EXISTING) {
      ++replacing;
      const auto frame = nlohmann::json::parse(read_file(sfs::path(to)), nullptr, false);
      EXPECT_FALSE(frame.is_discarded());
      if (!frame.is_discarded()) listed_before = read_applied_items(frame["applied"]).size();
      EXPECT_EQ(sfs::path(from).filename().wstring(), sfs::path(to).filename().wstring() + L".tmp");
    }
    return real.MoveFileExW(from, to, flags);
  };
  fs::windows::ScopedSystemCalls in_place(watching);
  const Result<ApplyResult> r = apply_changes(Env::system(), tree.str(), page_options(), ids);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(replacing, 1);
  EXPECT_EQ(listed_before, 2u);
  std::vector<sfs::path> left;
  for (const auto& e : sfs::directory_iterator(cwd.path() / "outputs")) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], fs::from_utf8(r->logPath));
  const std::string record = read_file(left[0]);
  EXPECT_TRUE(record.ends_with("\n}"));
  EXPECT_EQ(read_applied_items(nlohmann::json::parse(record)["applied"]).size(), 2u);
}

}  // namespace
}  // namespace clarimo
