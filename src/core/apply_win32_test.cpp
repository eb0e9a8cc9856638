// The apply against the Windows file system whose calls a test replaces:
// another program removes the run record while the moves run.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/apply.hpp"
#include "core/run_record.hpp"
#include "core/scan.hpp"
#include "core/test_support.hpp"
#include "platform/fs_win32_calls.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
using fs::windows::ScopedSystemCalls;
using fs::windows::SystemCalls;
using testing::page_options;
using testing::read_file;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::write_file;

// The record deleted after the first move: it is written again, and the
// result names a file that holds it.
TEST(ApplyWin32Test, RecordRemovedDuringTheMovesIsWrittenAgain) {
  ScopedTempDir tree;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  write_file(tree.path() / "a b.txt", "ab");
  write_file(tree.path() / "c d.txt", "cd");
  const Result<ScanResult> fresh = scan_folder(tree.str(), page_options());
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  std::vector<std::uint32_t> ids;
  for (const ScanItem& item : fresh->items) ids.push_back(item.id);

  const SystemCalls real = fs::windows::system_calls();
  bool removed = false;
  SystemCalls removing;
  removing.MoveFileExW = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
    const BOOL done = real.MoveFileExW(from, to, flags);
    if (!removed) {
      removed = true;
      const sfs::path record = sfs::directory_iterator(cwd.path() / "outputs")->path();
      EXPECT_TRUE(DeleteFileW(record.c_str())) << GetLastError();
    }
    return done;
  };
  ScopedSystemCalls in_place(removing);
  const Result<ApplyResult> r = apply_changes(tree.str(), page_options(), ids);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(removed);
  EXPECT_EQ(r->appliedCount, 2u);
  const std::string record = read_file(fs::from_utf8(r->logPath));
  ASSERT_FALSE(record.empty()) << r->logPath;
  EXPECT_EQ(read_applied_items(nlohmann::json::parse(record)["applied"]).size(), 2u);
}

}  // namespace
}  // namespace clarimo
