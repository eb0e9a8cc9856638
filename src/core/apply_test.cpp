#include "core/apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/run_record.hpp"
#include "core/scan.hpp"
#include "testing/core/env_testing.hpp"
#include "testing/core/record_values.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
using testing::os_rel;
using testing::page_options;
using testing::read_file;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::write_file;

// Every entry below `root` (relative path -> file content, or "<dir>" /
// "<link>").
std::map<std::string, std::string> snapshot(const sfs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = sfs::recursive_directory_iterator(root); it != sfs::recursive_directory_iterator();
       ++it) {
    const std::string rel = testing::utf8_of(sfs::relative(it->path(), root));
    if (it->is_symlink())
      entries[rel] = "<link>";
    else if (it->is_directory())
      entries[rel] = "<dir>";
    else
      entries[rel] = read_file(it->path());
  }
  return entries;
}

// The real environment with a clock for the record's name that stands on one
// second and moves on only by the pauses the apply takes; or, stopped, never
// moves.
class TestClock final : public EnvWrapper {
 public:
  explicit TestClock(std::uint64_t seconds, bool stopped = false)
      : EnvWrapper(Env::system()), milliseconds_(seconds * 1000), stopped_(stopped) {}
  std::uint64_t unix_seconds_now() override { return milliseconds_ / 1000; }
  void pause(std::chrono::milliseconds duration) override {
    if (!stopped_) milliseconds_ += static_cast<std::uint64_t>(duration.count());
  }

 private:
  std::uint64_t milliseconds_;
  bool stopped_;
};

// The run record goes to "outputs" under the current directory: each test
// runs in a temporary one of its own and returns to the previous one after.
class ApplyTest : public ::testing::Test {
 protected:
  ApplyTest() : in_cwd_(cwd_.path()) {}

  Result<ScanResult> scan(const Options& options = page_options()) {
    return testing::scan_records(tree_.str(), options);
  }
  std::vector<std::uint32_t> all_ids(const Options& options = page_options()) {
    std::vector<std::uint32_t> ids;
    const Result<ScanResult> fresh = scan(options);
    for (const ScanItem& item : fresh->items) ids.push_back(item.id);
    return ids;
  }
  std::uint32_t id_of(const std::string& name, const Options& options = page_options()) {
    const Result<ScanResult> fresh = scan(options);
    for (const ScanItem& item : fresh->items)
      if (item.name == name) return item.id;
    ADD_FAILURE() << "no item " << name;
    return 0;
  }
  ApplyResult apply(const std::vector<std::uint32_t>& ids, const Options& options = page_options(),
                    Env& env = Env::system()) {
    Result<ApplyResult> r = apply_changes(env, tree_.str(), options, ids);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? *r : ApplyResult{};
  }
  std::vector<std::string> records() const {
    std::vector<std::string> names;
    if (!sfs::exists(cwd_.path() / "outputs")) return names;
    for (const auto& e : sfs::directory_iterator(cwd_.path() / "outputs"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string from(const std::string& rel) const { return fs::join_text(tree_.str(), os_rel(rel)); }
  std::string record_path(std::uint64_t seconds) const {
    return (cwd_.path() / "outputs" / run_record_file_name(seconds)).string();
  }

  ScopedTempDir tree_;
  ScopedTempDir cwd_;
  ScopedCurrentDir in_cwd_;
};

TEST_F(ApplyTest, EmptySelectionIsRefusedAfterTheFolderCheck) {
  write_file(tree_.path() / "a b.txt");
  Result<ApplyResult> r = apply_changes(Env::system(), tree_.str(), page_options(), {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kNothingSelectedMessage);
  EXPECT_TRUE(records().empty());
  EXPECT_FALSE(sfs::exists(cwd_.path() / "outputs"));

  Result<ApplyResult> bad =
      apply_changes(Env::system(), tree_.str() + os_rel("/nothing"), page_options(), {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "La ruta indicada no es una carpeta.");
  Result<ApplyResult> url = apply_changes(Env::system(), "http://x/y", page_options(), {1});
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), "Clarimo solo trabaja con rutas locales del equipo, no con URLs.");
  EXPECT_TRUE(records().empty());
}

TEST_F(ApplyTest, IdsThatSelectNothingStillWriteARecord) {
  write_file(tree_.path() / "same.txt");    // unchanged
  write_file(tree_.path() / "Thumbs.db");   // left out, holds the next one's target
  write_file(tree_.path() / "Thumbs .db");  // warned
  Options options = page_options();
  options.ignoreHiddenSystem = true;
  const auto before = snapshot(tree_.path());
  const ApplyResult r =
      apply({id_of("same.txt", options), id_of("Thumbs .db", options), 999, 0}, options);
  EXPECT_EQ(r.appliedCount, 0u);
  EXPECT_EQ(r.failedCount, 0u);
  EXPECT_EQ(snapshot(tree_.path()), before);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(r.logPath, testing::utf8_of(cwd_.path()) + os_rel("/outputs/") + records()[0]);
  const std::string content = read_file(r.logPath);
  EXPECT_TRUE(content.starts_with("{\n  \"applied\": [],\n  \"failed\": [],\n")) << content;
}

TEST_F(ApplyTest, SameIdTwiceMovesOnce) {
  write_file(tree_.path() / "a b.txt", "a");
  const std::uint32_t id = id_of("a b.txt");
  const ApplyResult r = apply({id, id, id});
  EXPECT_EQ(r.appliedCount, 1u);
  EXPECT_EQ(r.failedCount, 0u);
  EXPECT_EQ(read_file(tree_.path() / "a_b.txt"), "a");
}

TEST_F(ApplyTest, FilesFirstThenDeeperFoldersFirst) {
  write_file(tree_.path() / "Top File.txt");
  write_file(tree_.path() / "A B" / "f g.txt");
  sfs::create_directories(tree_.path() / "A B" / "C D" / "E F");
  write_file(tree_.path() / "p q.txt");
  write_file(tree_.path() / "r s.txt");
  std::vector<std::string> top_in_scan_order;
  const Result<ScanResult> fresh = scan();
  for (const ScanItem& item : fresh->items)
    if (item.type == EntryKind::kFile &&
        item.relativePath.find(fs::kSeparatorText) == std::string::npos)
      top_in_scan_order.push_back(item.sourcePath);
  const ApplyResult r = apply(all_ids());
  ASSERT_EQ(r.appliedCount, 7u) << (r.failed.empty() ? "" : r.failed[0].error);
  std::vector<std::string> order;
  for (const AppliedItem& item : r.applied) order.push_back(item.from);
  // Files: the deeper one first, then the top ones in scan order.
  EXPECT_EQ(order[0], from("A B/f g.txt"));
  const std::vector<std::string> top(order.begin() + 1, order.begin() + 4);
  EXPECT_EQ(top, top_in_scan_order);
  const std::vector<std::string> folders(order.begin() + 4, order.end());
  const std::vector<std::string> want_folders = {from("A B/C D/E F"), from("A B/C D"), from("A B")};
  EXPECT_EQ(folders, want_folders);
  for (const AppliedItem& item : r.applied)
    EXPECT_EQ(item.type, item.from.ends_with(".txt") ? EntryKind::kFile : EntryKind::kFolder);
  EXPECT_TRUE(sfs::is_directory(tree_.path() / "A_B" / "C_D" / "E_F"));
  EXPECT_TRUE(sfs::exists(tree_.path() / "A_B" / "f_g.txt"));
  EXPECT_TRUE(sfs::exists(tree_.path() / "Top_File.txt"));
}

TEST_F(ApplyTest, TwoFilesOfOneFolderGoInScanOrder) {
  write_file(tree_.path() / "p q.txt");
  write_file(tree_.path() / "r s.txt");
  write_file(tree_.path() / "t u.txt");
  std::vector<std::string> scan_order;
  const Result<ScanResult> fresh = scan();
  for (const ScanItem& item : fresh->items) scan_order.push_back(item.sourcePath);
  const ApplyResult r = apply(all_ids());
  std::vector<std::string> order;
  for (const AppliedItem& item : r.applied) order.push_back(item.from);
  EXPECT_EQ(order, scan_order);
}

TEST(ApplyOrderTest, KindThenDepth) {
  struct Item {
    const char* type;
    const char* sourcePath;
  };
  const auto item = [](const char* type, const char* path) { return Item{type, path}; };
  const auto rank = [](const Item& i) {
    return MoveRank{*entry_kind_from_text(i.type), fs::path_depth(testing::os_path(i.sourcePath))};
  };
  struct Case {
    Item a;
    Item b;
    int order;
  } cases[] = {
      {item("file", "/r/a"), item("folder", "/r/x/y/z"), -1},
      {item("folder", "/r/a"), item("file", "/r/a/b"), 1},
      {item("folder", "/r/a/b"), item("folder", "/r/a"), -1},
      {item("file", "/r/a"), item("file", "/r/x/b"), 1},
      {item("file", "/r/a"), item("file", "/r/b"), 0},
      {item("folder", "/r/a/b"), item("folder", "/r/c/d"), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply_order(rank(c.a), rank(c.b)), c.order)
        << c.a.sourcePath << " " << c.b.sourcePath;
}

// The lists name exactly the moves that the fresh scan's records give, in
// the order of the rules: the records' changed, chosen and unwarned items,
// files first, deeper first, equals in scan order; each list keeps that
// order. Names that are not valid UTF-8 (two folders whose texts read the
// same), a warned item, numbered clashes and unchosen items included.
TEST_F(ApplyTest, ListsFollowTheFreshScansRecords) {
  if (const auto why = testing::why_names_are_not_bytes()) GTEST_SKIP() << *why;
  for (const char* folder : {"d\xE9", "d\xE8"}) {
    write_file(tree_.path() / folder / "a b.txt");
    write_file(tree_.path() / folder / "Sub Dir" / "f f.txt");
  }
  write_file(tree_.path() / "A B" / "C D" / "E F" / "g h.txt");
  write_file(tree_.path() / "Top File.txt");
  write_file(tree_.path() / "Thumbs.db");
  write_file(tree_.path() / "Thumbs .db");
  for (const char* name : {"x.txt", "x .txt", "x  .txt", "X .TXT"})
    write_file(tree_.path() / "clash" / name);
  Options options = page_options();
  options.ignoreHiddenSystem = true;
  const ScanResult fresh = *scan(options);
  // Every third item is left out, but not the warned one.
  const auto chosen = [](const ScanItem& item) {
    return item.id % 3 != 0 || !item.warnings.empty();
  };
  std::vector<std::uint32_t> ids;
  for (const ScanItem& item : fresh.items)
    if (chosen(item)) ids.push_back(item.id);

  std::vector<const ScanItem*> want;
  for (const ScanItem& item : fresh.items)
    if (item.changed && chosen(item) && item.warnings.empty()) want.push_back(&item);
  std::stable_sort(want.begin(), want.end(), [](const ScanItem* a, const ScanItem* b) {
    if ((a->type == EntryKind::kFile) != (b->type == EntryKind::kFile))
      return a->type == EntryKind::kFile;
    return fs::path_depth(a->sourcePath) > fs::path_depth(b->sourcePath);
  });
  const ApplyResult r = apply(ids, options);
  ASSERT_EQ(r.appliedCount + r.failedCount, want.size());
  ASSERT_GT(r.appliedCount, 0u);
  // Each list is the wanted order with the other list's moves left out.
  using Move = std::tuple<EntryKind, std::string, std::string>;
  std::vector<Move> applied, failed;
  for (const AppliedItem& item : r.applied) applied.emplace_back(item.type, item.from, item.to);
  for (const FailedItem& item : r.failed) failed.emplace_back(item.type, item.from, item.to);
  std::vector<Move> want_applied, want_failed;
  for (const ScanItem* item : want) {
    const bool moved = std::any_of(r.applied.begin(), r.applied.end(), [&](const AppliedItem& a) {
      return a.from == item->sourcePath;
    });
    (moved ? want_applied : want_failed)
        .emplace_back(item->type, item->sourcePath, item->targetPath);
  }
  EXPECT_EQ(applied, want_applied);
  EXPECT_EQ(failed, want_failed);
}

TEST_F(ApplyTest, RefusedMoveIsRecordedAndTheRestGoOn) {
  // The file's target a.b is the folder's present name: no warning marks it,
  // since the folder is a scanned entry, and files move first.
  write_file(tree_.path() / "a .b", "file");
  write_file(tree_.path() / "a.b" / "inside.txt", "inside");
  write_file(tree_.path() / "c d.txt", "cd");
  const ApplyResult r = apply(all_ids());
  ASSERT_EQ(r.failedCount, 1u);
  EXPECT_EQ(r.failed[0].type, EntryKind::kFile);
  EXPECT_EQ(r.failed[0].from, from("a .b"));
  EXPECT_EQ(r.failed[0].to, from("a.b"));
  EXPECT_EQ(r.failed[0].error, testing::taken_name_error());
  EXPECT_EQ(r.appliedCount, 2u);
  EXPECT_EQ(read_file(tree_.path() / "a .b"), "file");
  EXPECT_EQ(read_file(tree_.path() / "a-b" / "inside.txt"), "inside");
  EXPECT_EQ(read_file(tree_.path() / "c_d.txt"), "cd");

  // The record holds the same lists as the result.
  const std::string content = read_file(r.logPath);
  const auto record = nlohmann::json::parse(content);
  const auto failed = read_failed_items(record["failed"]);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].error, r.failed[0].error);
  EXPECT_EQ(read_applied_items(record["applied"]).size(), 2u);
}

TEST_F(ApplyTest, NeverReplacesAnExistingEntry) {
  if (const auto why = testing::why_links_are_not_listed_as_links()) GTEST_SKIP() << *why;
  // Targets held by entries in every way the scan cannot warn about: a
  // scanned folder's present name, a dangling link that ignoreHiddenSystem
  // leaves out (the existence test follows links, so it reads as absent),
  // and clashes that the numbering resolves.
  write_file(tree_.path() / "a .b", "file a .b");
  write_file(tree_.path() / "a.b" / "x.txt", "folder a.b content");
  sfs::create_symlink(tree_.path() / "nowhere", tree_.path() / "n_m.tmp");
  write_file(tree_.path() / "n m.Tmp", "n m.Tmp");
  write_file(tree_.path() / "x.txt", "x.txt");
  write_file(tree_.path() / "x .txt", "x .txt");
  write_file(tree_.path() / "x  .txt", "x  .txt");
  write_file(tree_.path() / "Sub Dir" / "FOTO.JPG", "foto");
  write_file(tree_.path() / "Sub Dir" / "Foto .jpg", "foto space");
  Options options = page_options();
  options.ignoreHiddenSystem = true;
  const auto before = snapshot(tree_.path());
  const ApplyResult r = apply(all_ids(options), options);
  EXPECT_EQ(r.failedCount, 2u);

  const auto after = snapshot(tree_.path());
  EXPECT_EQ(after.size(), before.size());
  std::multiset<std::string> contents_before, contents_after;
  for (const auto& [path, content] : before) contents_before.insert(content);
  for (const auto& [path, content] : after) contents_after.insert(content);
  EXPECT_EQ(contents_after, contents_before);
  EXPECT_TRUE(sfs::is_symlink(tree_.path() / "n_m.tmp"));
  EXPECT_EQ(read_file(tree_.path() / "n m.Tmp"), "n m.Tmp");
  EXPECT_EQ(read_file(tree_.path() / "x.txt"), "x.txt");
}

TEST_F(ApplyTest, RecordBytesAndResult) {
  if (const auto why = testing::why_names_are_not_bytes()) GTEST_SKIP() << *why;
  write_file(tree_.path() / "Año \"1\" \\ x.TXT", "one");
  write_file(tree_.path() / "same.txt");
  const ScanResult fresh = *scan();
  const ScanItem& item = fresh.items[0].name == "same.txt" ? fresh.items[1] : fresh.items[0];
  const auto seconds_now = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  const std::uint64_t before = seconds_now();
  const ApplyResult r = apply(all_ids());
  const std::uint64_t after = seconds_now();
  ASSERT_EQ(r.appliedCount, 1u);
  EXPECT_EQ(r.applied[0].type, EntryKind::kFile);
  EXPECT_EQ(r.applied[0].from, item.sourcePath);
  EXPECT_EQ(r.applied[0].to, item.targetPath);

  ASSERT_EQ(records().size(), 1u);
  const std::string name = records()[0];
  const std::uint64_t seconds = std::stoull(name.substr(11, name.size() - 16));
  EXPECT_EQ(name, "rename-log-" + std::to_string(seconds) + ".json");
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(r.logPath, testing::utf8_of(cwd_.path()) + os_rel("/outputs/") + name);

  auto escaped = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out;
  };
  const std::string want =
      "{\n"
      "  \"applied\": [\n"
      "    {\n"
      "      \"from\": \"" +
      escaped(item.sourcePath) +
      "\",\n"
      "      \"to\": \"" +
      escaped(item.targetPath) +
      "\",\n"
      "      \"type\": \"file\"\n"
      "    }\n"
      "  ],\n"
      "  \"failed\": [],\n"
      "  \"options\": {\n"
      "    \"caseMode\": \"preserve\",\n"
      "    \"effectiveNumberPadding\": 1,\n"
      "    \"filesOnly\": false,\n"
      "    \"hidePaths\": false,\n"
      "    \"ignoreHiddenSystem\": false,\n"
      "    \"ignoreSubfolders\": false,\n"
      "    \"maxLength\": 120,\n"
      "    \"numberPadding\": 1,\n"
      "    \"numberPaddingMode\": \"auto\",\n"
      "    \"spaceMode\": \"underscore\"\n"
      "  },\n"
      "  \"root\": \"" +
      escaped(tree_.str()) +
      "\"\n"
      "}";
  EXPECT_EQ(read_file(r.logPath), want);
  EXPECT_EQ(read_file(item.targetPath), "one");
}

TEST_F(ApplyTest, ChangeOfLetterCaseOnlySucceeds) {
  write_file(tree_.path() / "FOTO.JPG", "jpg");
  const ApplyResult r = apply(all_ids());
  ASSERT_EQ(r.appliedCount, 1u);
  EXPECT_EQ(read_file(tree_.path() / "FOTO.jpg"), "jpg");
}

// The record is made before any move: a run that could not record its moves
// would leave renames that nothing lists, so it moves nothing.
TEST_F(ApplyTest, NoMoveWhenOutputsCannotBeCreated) {
  write_file(cwd_.path() / "outputs", "a file in the way");
  write_file(tree_.path() / "a b.txt", "ab");
  const auto before = snapshot(tree_.path());
  Result<ApplyResult> r = apply_changes(Env::system(), tree_.str(), page_options(), all_ids());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), testing::taken_name_error());
  EXPECT_EQ(snapshot(tree_.path()), before);
  EXPECT_EQ(read_file(cwd_.path() / "outputs"), "a file in the way");
}

TEST_F(ApplyTest, NoMoveWhenTheCurrentDirectoryIsGone) {
  if (const auto why = testing::why_current_directory_is_pinned()) GTEST_SKIP() << *why;
  write_file(tree_.path() / "a b.txt", "ab");
  const auto ids = all_ids();
  const auto before = snapshot(tree_.path());
  ScopedTempDir doomed;
  {
    ScopedCurrentDir inside(doomed.path());
    sfs::remove(doomed.path());
    Result<ApplyResult> r = apply_changes(Env::system(), tree_.str(), page_options(), ids);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  }
  EXPECT_EQ(snapshot(tree_.path()), before);
}

// A record of the same second is an earlier apply's account: it is never
// overwritten or appended to, and the apply takes the next second's name.
TEST_F(ApplyTest, ExistingRecordOfThisSecondIsLeftAlone) {
  constexpr std::uint64_t kSecond = 1700000000;
  TestClock clock(kSecond);
  write_file(tree_.path() / "a b.txt");
  const std::string taken = record_path(kSecond);
  write_file(taken, "earlier record");
  const ApplyResult r = apply(all_ids(), page_options(), clock);
  EXPECT_EQ(read_file(taken), "earlier record");
  EXPECT_EQ(r.logPath, record_path(kSecond + 1));
  EXPECT_EQ(records().size(), 2u);

  // Two applies back to back keep two records.
  write_file(tree_.path() / "c d.txt");
  const ApplyResult again = apply(all_ids(), page_options(), clock);
  EXPECT_EQ(again.logPath, record_path(kSecond + 2));
  EXPECT_EQ(records().size(), 3u);
  EXPECT_EQ(again.appliedCount, 1u);
}

// The file that a run cut short left beside its record, for the final
// record, is never reused either, even with that record gone: the apply
// takes the next second's names and leaves it as it is.
TEST_F(ApplyTest, LeftoverFinalFileOfThisSecondIsLeftAlone) {
  constexpr std::uint64_t kSecond = 1700000000;
  TestClock clock(kSecond);
  write_file(tree_.path() / "a b.txt");
  const std::string leftover = record_path(kSecond) + ".tmp";
  write_file(leftover, "{\n  \"applied\": [");
  const ApplyResult r = apply(all_ids(), page_options(), clock);
  EXPECT_EQ(r.logPath, record_path(kSecond + 1));
  EXPECT_EQ(read_file(leftover), "{\n  \"applied\": [");
  EXPECT_EQ(records(), (std::vector<std::string>{run_record_file_name(kSecond) + ".tmp",
                                                 run_record_file_name(kSecond + 1)}));
}

// The real environment on a disk that fills up at one of the steps that
// make the record ready: the record's new file, its final file beside it,
// the record's own room, or the room of the final file.
class FullDiskEnv final : public EnvWrapper {
 public:
  enum class At { kRecordFile, kFinalFile, kRecordRoom, kReservation };
  static constexpr std::string_view kNoSpace = "No space left on device (os error 28)";
  explicit FullDiskEnv(At at) : EnvWrapper(Env::system()), at_(at) {}

  Result<fs::NewFile> create_new_file(const fs::NativePath& path) override {
    ++files_;
    if ((at_ == At::kRecordFile && files_ == 1) || (at_ == At::kFinalFile && files_ == 2))
      return Result<fs::NewFile>::failure(std::string(kNoSpace));
    return EnvWrapper::create_new_file(path);
  }
  Result<void> reserve(fs::NewFile& file, std::uint64_t size) override {
    if (at_ == At::kReservation) return Result<void>::failure(std::string(kNoSpace));
    return EnvWrapper::reserve(file, size);
  }
  Result<void> write_blank(fs::NewFile& file, std::uint64_t size) override {
    if (at_ == At::kRecordRoom) return Result<void>::failure(std::string(kNoSpace));
    return EnvWrapper::write_blank(file, size);
  }

 private:
  At at_;
  int files_ = 0;
};

// A disk that is full before the first move, at any of the steps that make
// the record ready: nothing is moved, no file of the record is left behind
// (one made before the step that failed is removed), and the command answers
// with the system's error.
TEST_F(ApplyTest, FullDiskBeforeTheFirstMoveMovesNothing) {
  write_file(tree_.path() / "a b.txt", "ab");
  write_file(tree_.path() / "Sub Dir" / "c d.txt", "cd");
  const std::vector<std::uint32_t> ids = all_ids();
  const auto before = snapshot(tree_.path());
  struct Case {
    const char* label;
    FullDiskEnv::At at;
  } cases[] = {
      {"the record's file", FullDiskEnv::At::kRecordFile},
      {"the final record's file", FullDiskEnv::At::kFinalFile},
      {"the record's own room", FullDiskEnv::At::kRecordRoom},
      {"the room for the final record", FullDiskEnv::At::kReservation},
  };
  for (const auto& c : cases) {
    FullDiskEnv full(c.at);
    const Result<ApplyResult> r = apply_changes(full, tree_.str(), page_options(), ids);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), FullDiskEnv::kNoSpace) << c.label;
    EXPECT_EQ(snapshot(tree_.path()), before) << c.label;
    EXPECT_EQ(records(), std::vector<std::string>{}) << c.label;
  }
}

// A clock before 1970 reads 0, and one that reads 0 never moves on: the record
// is named by 0, and a second apply gives up on the taken name with the
// system's error before any move rather than wait forever.
TEST_F(ApplyTest, ClockThatNeverMovesGivesUpOnATakenName) {
  TestClock stopped(0, true);
  write_file(tree_.path() / "a b.txt");
  const ApplyResult first = apply(all_ids(), page_options(), stopped);
  EXPECT_EQ(first.logPath, record_path(0));
  EXPECT_EQ(records(), std::vector<std::string>{"rename-log-0.json"});

  write_file(tree_.path() / "c d.txt");
  const auto before = snapshot(tree_.path());
  Result<ApplyResult> second = apply_changes(stopped, tree_.str(), page_options(), all_ids());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), testing::taken_file_error());
  EXPECT_EQ(snapshot(tree_.path()), before);
  EXPECT_EQ(records(), std::vector<std::string>{"rename-log-0.json"});
}

// Entries are moved by the native name the walk found, not by the text of
// their path: the text of a name that is not valid UTF-8 shows U+FFFD and
// names no entry, yet the entry moves.
TEST_F(ApplyTest, NameThatIsNotUtf8IsMoved) {
  if (const auto why = testing::why_names_are_not_bytes()) GTEST_SKIP() << *why;
  const std::string folder = "Dir\xE9 x";
  write_file(tree_.path() / folder / "in\xFF y.txt", "inner");
  const ScanResult fresh = *scan();
  ASSERT_EQ(fresh.items.size(), 2u);
  const ApplyResult r = apply(all_ids());
  ASSERT_EQ(r.failedCount, 0u) << r.failed[0].error;
  ASSERT_EQ(r.appliedCount, 2u);
  EXPECT_EQ(r.applied[0].from, tree_.str() + os_rel("/Dir\uFFFD x/in\uFFFD y.txt"));
  const auto after = snapshot(tree_.path());
  ASSERT_EQ(after.size(), 2u);
  // Proposed names are plain ASCII: nothing of the old bytes is left.
  for (const auto& [path, content] : after)
    EXPECT_TRUE(std::all_of(path.begin(), path.end(), [](char c) { return c > 0; })) << path;
  EXPECT_EQ(after.rbegin()->second, "inner");
  for (const ScanItem& item : fresh.items) EXPECT_TRUE(item.changed);
}

// Another program swaps a chosen folder for a link to a folder outside the
// root between the fresh scan and the moves: the move inside it fails with
// the system's error and the outside folder is left alone.
TEST_F(ApplyTest, FolderSwappedForALinkAfterTheScanIsNeverFollowed) {
  if (const auto why = testing::why_links_are_not_listed_as_links()) GTEST_SKIP() << *why;
  ScopedTempDir elsewhere;
  const sfs::path media = tree_.path() / "media";
  write_file(media / "sub dir" / "x y.txt", "mine");
  write_file(media / "top file.txt", "top");
  write_file(elsewhere.path() / "private" / "x y.txt", "private");
  const std::string root = media.string();
  testing::MeddleAfterScanEnv swap_after_scan([&] {
    sfs::rename(media / "sub dir", tree_.path() / "sub dir moved");
    sfs::create_directory_symlink(elsewhere.path() / "private", media / "sub dir");
  });
  const Result<ScanResult> before = testing::scan_records(root, page_options());
  std::vector<std::uint32_t> ids;
  for (const ScanItem& item : before->items) ids.push_back(item.id);
  Result<ApplyResult> r = apply_changes(swap_after_scan, root, page_options(), ids);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->failedCount, 1u);
  EXPECT_EQ(r->failed[0].from, root + os_rel("/sub dir/x y.txt"));
  EXPECT_EQ(r->failed[0].error, "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(snapshot(elsewhere.path()), (std::map<std::string, std::string>{
                                            {"private", "<dir>"}, {"private/x y.txt", "private"}}));
  EXPECT_EQ(read_file(tree_.path() / "sub dir moved" / "x y.txt"), "mine");
  EXPECT_EQ(read_file(media / "top_file.txt"), "top");
  const auto record = nlohmann::json::parse(read_file(r->logPath));
  EXPECT_EQ(read_failed_items(record["failed"]).size(), 1u);
}

// The record is where logPath says when the command returns, also when the
// working folder lies inside a folder that the apply renamed.
TEST_F(ApplyTest, LogPathFollowsAWorkingFolderThatWasRenamed) {
  if (const auto why = testing::why_current_directory_is_pinned()) GTEST_SKIP() << *why;
  write_file(tree_.path() / "Work Dir" / "a b.txt", "ab");
  const auto ids = all_ids();
  ScopedCurrentDir inside(tree_.path() / "Work Dir");
  const ApplyResult r = apply(ids);
  EXPECT_EQ(r.appliedCount, 2u);
  const sfs::path outputs = tree_.path() / "Work_Dir" / "outputs";
  ASSERT_TRUE(sfs::is_directory(outputs));
  const auto names = sfs::directory_iterator(outputs);
  ASSERT_NE(names, sfs::directory_iterator());
  EXPECT_EQ(r.logPath, (outputs / names->path().filename()).string());
  const auto record = nlohmann::json::parse(read_file(r.logPath));
  EXPECT_EQ(read_applied_items(record["applied"]).size(), 2u);
}

}  // namespace
}  // namespace clarimo
