// The apply against a POSIX file system whose calls a test replaces: faults
// that no real folder of this machine gives on demand.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/apply.hpp"
#include "core/run_record.hpp"
#include "core/scan.hpp"
#include "platform/fs_posix_calls.hpp"
#include "testing/core/env_testing.hpp"
#include "testing/core/record_values.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/core/test_support.hpp"
#include "testing/platform/child_testing.hpp"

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
  const std::vector<std::uint32_t> ids = testing::scanned_ids(tree.str());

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
  faulty.pwritev = [&](int fd, const iovec* pieces, int count, off_t offset) -> ssize_t {
    if (moves == 0) return real.pwritev(fd, pieces, count, offset);
    ++failed_writes;
    errno = EIO;
    return -1;
  };
  ScopedSystemCalls in_place(faulty);
  Result<ApplyResult> r = apply_changes(Env::system(), tree.str(), page_options(), ids);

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
  testing::MeddleAfterScanEnv swap_after_scan([&] {
    sfs::rename(tree.path() / "above", tree.path() / "above moved");
    sfs::create_directory_symlink(elsewhere.path() / "above", tree.path() / "above");
  });
  const std::vector<std::uint32_t> ids = testing::scanned_ids(root);
  const auto before_mine = snapshot(tree.path() / "above" / "media");
  const auto before_other = snapshot(elsewhere.path());
  Result<ApplyResult> r = apply_changes(swap_after_scan, root, page_options(), ids);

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
  const std::vector<std::uint32_t> ids = testing::scanned_ids(tree.str());

  std::string first_new_name;
  testing::MeddleAfterFirstMoveEnv moving_out([&](const fs::NativePath& new_name) {
    first_new_name = new_name;
    sfs::rename(tree.path() / "sub dir", outside.path() / "sub dir");
  });
  Result<ApplyResult> r = apply_changes(moving_out, tree.str(), page_options(), ids);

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

// A tree whose apply makes moves of both outcomes: six files to rename, one
// of which finds its new name taken by a file that another program saves
// right after the fresh scan, and a folder, moved last.
struct KillTree {
  ScopedTempDir tree;
  ScopedTempDir cwd;
  std::vector<std::uint32_t> ids;
  std::vector<std::string> olds;  // the old paths below the root
  testing::MeddleAfterScanEnv scan{
      [this] { write_file(tree.path() / "Sub Folder" / "a_3.txt", "taken"); }};

  KillTree() {
    for (const char* name : {"a 1.txt", "a 2.txt", "a 3.txt", "a 4.txt", "a 5.txt"})
      write_file(tree.path() / "Sub Folder" / name, name);
    write_file(tree.path() / "top file.txt", "top");
    const Result<ScanResult> fresh = testing::scan_records(tree.str(), page_options());
    for (const ScanItem& item : fresh->items) {
      ids.push_back(item.id);
      olds.push_back(item.relativePath);
    }
  }
  // Where a path of the record is now: below the folder's new name once the
  // folder has moved.
  sfs::path now(const std::string& path) const {
    std::string rel = path.substr(tree.str().size() + 1);
    if (rel.rfind("Sub Folder/", 0) == 0 && sfs::exists(tree.path() / "Sub_Folder"))
      rel.replace(0, 10, "Sub_Folder");
    return tree.path() / rel;
  }
  bool moved(const std::string& old_rel) const {
    if (old_rel == "Sub Folder") return sfs::exists(tree.path() / "Sub_Folder");
    return !sfs::exists(now(fs::join_text(tree.str(), old_rel)));
  }
};

// The apply stopped dead right after each system call that it makes for its
// moves and its record in turn, as a kill would stop it, and also in the
// middle of each write, which the kernel may cut short between pages when
// the process is killed: the record left behind is valid JSON, every move it
// lists as made is on disk, every failure it lists happened, and every move
// on disk is listed but the last one.
TEST(ApplyKillTest, RecordTellsTheTruthAfterAKillAtEveryCall) {
  const SystemCalls real = fs::posix::system_calls();
  for (const bool cut_short : {false, true})
    for (int stop_after = 1;; ++stop_after) {
      SCOPED_TRACE(cut_short ? "killed during the call" : "killed after the call");
      KillTree t;
      ScopedCurrentDir in_cwd(t.cwd.path());
      const int code = run_in_child([&] {
        int calls = 0;
        const auto counted = [&](auto done) {
          if (++calls == stop_after) end_child_now(0);
          return done;
        };
        SystemCalls stopping;
        stopping.renameat2 = [&](int a, const char* b, int c, const char* d, unsigned e) {
          return counted(real.renameat2(a, b, c, d, e));
        };
        stopping.pwritev = [&](int fd, const iovec* pieces, int count, off_t offset) {
          if (cut_short && calls + 1 == stop_after && count > 0) {
            // The kernel stops a write only between pages: what lies before
            // the first page boundary that the write crosses reaches the
            // file, no more.
            const std::size_t to_boundary = 4096 - static_cast<std::size_t>(offset) % 4096;
            const iovec head{pieces[0].iov_base, std::min(pieces[0].iov_len, to_boundary)};
            real.pwritev(fd, &head, 1, offset);
            end_child_now(0);
          }
          return counted(real.pwritev(fd, pieces, count, offset));
        };
        stopping.ftruncate = [&](int fd, off_t size) { return counted(real.ftruncate(fd, size)); };
        stopping.fallocate = [&](int fd, int mode, off_t offset, off_t size) {
          return counted(real.fallocate(fd, mode, offset, size));
        };
        ScopedSystemCalls in_place(stopping);
        const Result<ApplyResult> r = apply_changes(t.scan, t.tree.str(), page_options(), t.ids);
        return r.ok() ? 3 : 4;
      });
      ASSERT_TRUE(code == 0 || code == 3) << stop_after << ": exit " << code;

      // The record, and, until the final record takes its place, the file
      // that the final record is written into, named after it.
      std::vector<sfs::path> records;
      std::vector<sfs::path> others;
      for (const auto& e : sfs::directory_iterator(t.cwd.path() / "outputs"))
        (e.path().extension() == ".json" ? records : others).push_back(e.path());
      ASSERT_EQ(records.size(), 1u) << stop_after;
      ASSERT_LE(others.size(), 1u) << stop_after;
      if (!others.empty()) {
        EXPECT_EQ(others[0], records[0].string() + ".tmp") << stop_after;
      }
      if (code == 3) {
        EXPECT_TRUE(others.empty()) << "the final record took the frame's place";
      }
      const std::string text = read_file(records[0]);
      if (text.find_first_not_of(' ') == std::string::npos ||
          (cut_short && text.find("\"from\"") == std::string::npos && text.back() != '}')) {
        // Killed while the record's room was taken, or while its frame was
        // written over it: no move made yet.
        for (const std::string& old_rel : t.olds) EXPECT_FALSE(t.moved(old_rel)) << stop_after;
        continue;
      }
      const auto record = nlohmann::json::parse(text, nullptr, false);
      ASSERT_FALSE(record.is_discarded()) << stop_after << ":\n" << text;
      std::set<std::string> listed;
      for (const AppliedItem& item : read_applied_items(record["applied"])) {
        listed.insert(item.from.substr(t.tree.str().size() + 1));
        EXPECT_FALSE(sfs::exists(t.now(item.from))) << stop_after << " " << item.from;
        EXPECT_TRUE(sfs::exists(t.now(item.to))) << stop_after << " " << item.to;
      }
      for (const FailedItem& item : read_failed_items(record["failed"])) {
        EXPECT_EQ(item.to, fs::join_text(t.tree.str(), "Sub Folder/a_3.txt")) << stop_after;
        EXPECT_EQ(item.error, "File exists (os error 17)");
      }
      std::vector<std::string> made;
      for (const std::string& old_rel : t.olds)
        if (t.moved(old_rel)) made.push_back(old_rel);
      std::size_t unlisted = 0;
      for (const std::string& rel : made) unlisted += listed.count(rel) == 0;
      EXPECT_LE(unlisted, 1u) << stop_after << ":\n" << text;
      if (code == 3) {
        // The whole run: the record is the final one, byte for byte.
        EXPECT_EQ(text.back(), '}');
        EXPECT_EQ(listed.size(), made.size());
        EXPECT_GT(stop_after, 10);
        break;
      }
    }
}

// The frame's room is counted from the sizes of the texts, escaped as the
// record writes them, before any text is made: a folder and names full of
// characters that JSON escapes, every move made, or every file's move
// failing because another program takes its new name after the fresh scan
// (each list's room is all that the moves can take in it). Stopped just
// before the final record takes the frame's place, the frame lists every
// move.
TEST(ApplyKillTest, FrameHoldsEveryMoveWhoseTextsNeedEscaping) {
  const std::string folder = "Sub " + std::string(20, '"') + std::string(5, '\x01') + "\\";
  constexpr std::size_t kFiles = 200;
  const SystemCalls real = fs::posix::system_calls();
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "every new name taken" : "every move made");
    ScopedTempDir tree;
    ScopedTempDir cwd;
    ScopedCurrentDir in_cwd(cwd.path());
    for (std::size_t i = 0; i < kFiles; ++i)
      write_file(tree.path() / folder / ("a \x02\"" + std::to_string(i) + "\".txt"), "x");
    const std::vector<std::uint32_t> ids = testing::scanned_ids(tree.str());
    // Another program takes every file's new name after the fresh scan.
    std::vector<sfs::path> new_names;
    if (taken) {
      const Result<ScanTable> table = scan_folder_table(Env::system(), tree.str(), page_options());
      for (const TableItem& item : table->items)
        if (!table->entries[item.entry].is_folder)
          new_names.push_back(sfs::path(table->folders[item.folder].path) /
                              std::string(item.suggested));
    }
    testing::MeddleAfterScanEnv scan([&] {
      for (const sfs::path& name : new_names) write_file(name, "taken");
    });
    const int code = run_in_child([&] {
      SystemCalls stopping;
      stopping.renameat2 = [&](int a, const char* b, int c, const char* d, unsigned e) {
        if (std::string_view(b).ends_with(".json.tmp")) end_child_now(0);
        return real.renameat2(a, b, c, d, e);
      };
      ScopedSystemCalls in_place(stopping);
      const Result<ApplyResult> r = apply_changes(scan, tree.str(), page_options(), ids);
      return r.ok() ? 3 : 4;
    });
    ASSERT_EQ(code, 0);
    const auto record = nlohmann::json::parse(read_file(testing::record_in(cwd.path() / "outputs")),
                                              nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    const std::vector<AppliedItem> applied = read_applied_items(record["applied"]);
    const std::vector<FailedItem> failed = read_failed_items(record["failed"]);
    EXPECT_EQ(applied.size(), taken ? 1u : kFiles + 1);
    EXPECT_EQ(failed.size(), taken ? kFiles : 0u);
    for (const FailedItem& item : failed)
      EXPECT_EQ(item.error, "File exists (os error 17)") << item.from;
  }
}

// Another program removes "outputs", or takes the record's name, while the
// moves run: the record is written again, and the result names a file that
// holds it. Where it cannot be written again, the command fails with the
// system's error.
TEST(ApplyFaultTest, RecordRemovedDuringTheMovesIsWrittenAgain) {
  enum class Meddling { kRemoveOutputs, kReplaceRecord, kOutputsBecomesAFile };
  struct Case {
    const char* label;
    Meddling meddling;
    const char* error;  // empty when the command succeeds
  } cases[] = {
      {"outputs removed", Meddling::kRemoveOutputs, ""},
      {"record replaced", Meddling::kReplaceRecord, ""},
      {"outputs made a file", Meddling::kOutputsBecomesAFile, "File exists (os error 17)"},
  };
  for (const Case& c : cases) {
    KillTree t;
    ScopedCurrentDir in_cwd(t.cwd.path());
    const sfs::path outputs = t.cwd.path() / "outputs";
    testing::MeddleAfterFirstMoveEnv meddling(
        [&](const fs::NativePath&) {
          const sfs::path record = testing::record_in(outputs);
          switch (c.meddling) {
            case Meddling::kRemoveOutputs:
              sfs::remove_all(outputs);
              break;
            case Meddling::kReplaceRecord:
              sfs::remove(record);
              write_file(record, "another program's");
              break;
            case Meddling::kOutputsBecomesAFile:
              sfs::remove_all(outputs);
              write_file(outputs, "");
              break;
          }
        },
        t.scan);
    const Result<ApplyResult> r = apply_changes(meddling, t.tree.str(), page_options(), t.ids);
    if (*c.error) {
      ASSERT_FALSE(r.ok()) << c.label;
      EXPECT_EQ(r.error(), c.error) << c.label;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.label << ": " << r.error();
    ASSERT_TRUE(sfs::is_regular_file(r->logPath)) << c.label << ": " << r->logPath;
    const auto record = nlohmann::json::parse(read_file(r->logPath));
    EXPECT_EQ(read_applied_items(record["applied"]).size(), r->appliedCount) << c.label;
    EXPECT_EQ(r->appliedCount, 6u) << c.label;
    EXPECT_EQ(r->failedCount, 1u) << c.label;
    if (c.meddling == Meddling::kReplaceRecord) {
      std::size_t files = 0;
      for (const auto& e : sfs::directory_iterator(outputs))
        files += read_file(e.path()) == "another program's";
      EXPECT_EQ(files, 1u) << "the other program's file stays";
    }
  }
}

}  // namespace
}  // namespace clarimo
