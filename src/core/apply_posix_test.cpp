// The apply against a POSIX file system whose calls a test replaces: faults
// that no real folder of this machine gives on demand.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/apply.hpp"
#include "core/run_record.hpp"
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
namespace sfs = std::filesystem;

// Every entry below `root`: relative path -> file content, or "<dir>".
std::map<std::string, std::string> snapshot(const sfs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : sfs::recursive_directory_iterator(root))
    entries[sfs::relative(entry.path(), root).string()] =
        entry.is_directory() ? "<dir>" : read_file(entry.path());
  return entries;
}

// Each item's texts, to compare lists of records.
template <typename Item>
std::vector<std::string> texts(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) {
    out.push_back(item.from + "|" + item.to);
    if constexpr (requires { item.error; }) out.back() += "|" + item.error;
  }
  return out;
}

std::vector<std::uint32_t> ids_of(const std::string& root) {
  const Result<ScanResult> fresh = scan_folder(root, page_options());
  EXPECT_TRUE(fresh.ok()) << fresh.error();
  std::vector<std::uint32_t> ids;
  for (const ScanItem& item : fresh->items) ids.push_back(item.id);
  return ids;
}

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

// Another program swaps a folder above the root for a link to a tree with
// the same names between the fresh scan and the moves. The moves are made
// neither in that tree nor in the scanned folder at its new place, where the
// record's paths do not lead: each fails, and the record says so.
TEST(ApplyRaceTest, FolderAboveTheRootSwappedForALinkAfterTheFreshScan) {
  ScopedTempDir tree;
  ScopedTempDir elsewhere;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  const std::map<std::string, std::string> files = {{"a b.txt", "mine a"},
                                                    {"sub dir/x y.txt", "mine x"}};
  for (const auto& [rel, content] : files) {
    write_file(tree.path() / "above" / "media" / rel, content);
    write_file(elsewhere.path() / "above" / "media" / rel, "other");
  }
  const std::string root = (tree.path() / "above" / "media").string();
  const auto swap_after_scan = [&](const std::string& r, const Options& o) {
    Result<ScanTable> fresh = scan_folder_table(r, o);
    sfs::rename(tree.path() / "above", tree.path() / "above moved");
    sfs::create_directory_symlink(elsewhere.path() / "above", tree.path() / "above");
    return fresh;
  };
  const std::vector<std::uint32_t> ids = ids_of(root);
  const auto before_mine = snapshot(tree.path() / "above" / "media");
  const auto before_other = snapshot(elsewhere.path());
  Result<ApplyResult> r = apply_changes(root, page_options(), ids, swap_after_scan);

  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->appliedCount, 0u);
  ASSERT_EQ(r->failedCount, 3u);
  for (const FailedItem& item : r->failed) {
    EXPECT_TRUE(item.from.starts_with(root + "/")) << item.from;
    EXPECT_EQ(item.error, "No such file or directory (os error 2)") << item.from;
  }
  EXPECT_EQ(snapshot(elsewhere.path()), before_other);
  EXPECT_EQ(snapshot(tree.path() / "above moved" / "media"), before_mine);
  const auto record = nlohmann::json::parse(read_file(r->logPath));
  EXPECT_TRUE(read_applied_items(record["applied"]).empty());
  EXPECT_EQ(texts(read_failed_items(record["failed"])), texts(r->failed));
}

// Another program moves a subfolder out of the root while the apply renames
// the files in it, right after the first of them. The remaining ones are not
// renamed at the folder's new place: they fail, and the record lists them as
// failed, the first one as made.
TEST(ApplyRaceTest, SubfolderMovedOutOfTheRootBetweenTwoMoves) {
  ScopedTempDir tree;
  ScopedTempDir outside;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  for (const char* name : {"a a.txt", "b b.txt", "c c.txt"})
    write_file(tree.path() / "sub dir" / name, name);
  const std::vector<std::uint32_t> ids = ids_of(tree.str());

  const SystemCalls real = fs::posix::system_calls();
  std::string first_new_name;
  SystemCalls moving_out;
  moving_out.renameat2 = [&](int from_dir, const char* from, int to_dir, const char* to,
                             unsigned flags) {
    const int done = real.renameat2(from_dir, from, to_dir, to, flags);
    if (done == 0 && first_new_name.empty()) {
      first_new_name = to;
      sfs::rename(tree.path() / "sub dir", outside.path() / "sub dir");
    }
    return done;
  };
  ScopedSystemCalls in_place(moving_out);
  Result<ApplyResult> r = apply_changes(tree.str(), page_options(), ids);

  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->appliedCount, 1u);
  EXPECT_EQ(r->applied[0].to, tree.str() + "/sub dir/" + first_new_name);
  // The two other files, then the folder itself, which is gone from the root.
  ASSERT_EQ(r->failedCount, 3u);
  for (const FailedItem& item : r->failed)
    EXPECT_EQ(item.error, "No such file or directory (os error 2)") << item.from;
  EXPECT_EQ(r->failed[2].from, tree.str() + "/sub dir");
  std::map<std::string, std::string> want;
  want["sub dir"] = "<dir>";
  for (const char* name : {"a a.txt", "b b.txt", "c c.txt"}) {
    std::string now = name;
    if (first_new_name == std::string(name).replace(1, 1, "_")) now = first_new_name;
    want["sub dir/" + now] = name;
  }
  EXPECT_EQ(snapshot(outside.path()), want);
  EXPECT_TRUE(snapshot(tree.path()).empty());
  const auto record = nlohmann::json::parse(read_file(r->logPath));
  EXPECT_EQ(texts(read_applied_items(record["applied"])), texts(r->applied));
  EXPECT_EQ(texts(read_failed_items(record["failed"])), texts(r->failed));
}

}  // namespace
}  // namespace clarimo
