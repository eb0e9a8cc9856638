// The apply against a POSIX file system whose calls a test replaces: faults
// that no real folder of this machine gives on demand.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/apply.hpp"
#include "core/scan.hpp"
#include "core/test_support.hpp"
#include "platform/fs_posix_calls.hpp"

namespace clarimo {
namespace {

using fs::posix::ScopedSystemCalls;
using fs::posix::SystemCalls;
using testing::page_options;
using testing::read_file;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::write_file;

// The room for the record is taken before the first move, yet writing into
// it can still fail (a failing device, a disk quota): the command then
// reports the system's error, and the moves already made stay made, since
// there is no undo.
TEST(ApplyFaultTest, RecordWriteFailingAfterTheMovesReportsTheSystemsError) {
  ScopedTempDir tree;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  write_file(tree.path() / "a b.txt", "ab");
  write_file(tree.path() / "c d.txt", "cd");
  const Result<ScanResult> fresh = scan_folder(tree.str(), page_options());
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  std::vector<std::uint32_t> ids;
  for (const ScanItem& item : fresh->items) ids.push_back(item.id);

  const SystemCalls real = fs::posix::system_calls();
  int moves = 0;
  int failed_writes = 0;
  SystemCalls faulty;
  faulty.renameat2 = [&](int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
    const int done = real.renameat2(from_dir, from, to_dir, to, flags);
    if (done == 0) ++moves;
    return done;
  };
  faulty.write = [&](int fd, const void* data, size_t size) -> ssize_t {
    if (moves == 0) return real.write(fd, data, size);
    ++failed_writes;
    errno = EIO;
    return -1;
  };
  ScopedSystemCalls in_place(faulty);
  Result<ApplyResult> r = apply_changes(tree.str(), page_options(), ids);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Input/output error (os error 5)");
  EXPECT_EQ(moves, 2);
  EXPECT_GT(failed_writes, 0);
  EXPECT_EQ(read_file(tree.path() / "a_b.txt"), "ab");
  EXPECT_EQ(read_file(tree.path() / "c_d.txt"), "cd");
  EXPECT_FALSE(std::filesystem::exists(tree.path() / "a b.txt"));
  EXPECT_FALSE(std::filesystem::exists(tree.path() / "c d.txt"));
}

}  // namespace
}  // namespace clarimo
