#include "core/run_record.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/core/record_values.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;

Options normalised_options() {
  Options o;
  o.caseMode = CaseMode::kLower;
  o.ignoreHiddenSystem = true;
  o.spaceMode = SpaceMode::kDash;
  o.numberPaddingMode = NumberPaddingMode::kManual;
  o.numberPadding = 3;
  o.maxLength = 120;
  o.effectiveNumberPadding = 3;
  return o;
}

TEST(RunRecordTest, FileName) {
  EXPECT_EQ(run_record_file_name(0), "rename-log-0.json");
  EXPECT_EQ(run_record_file_name(1767225600), "rename-log-1767225600.json");
}

TEST(RunRecordTest, ExactBytesWithSortedKeysAndEscapes) {
  const std::vector<AppliedItem> applied = {
      {EntryKind::kFile, "/r/Año \"1\"\\\t\x01.txt", "/r/Ano_1.txt"}};
  const std::vector<FailedItem> failed = {
      {EntryKind::kFolder, "/r/a.b", "/r/a-b", "File exists (os error 17)"}};
  const std::string bytes = write_run_record(applied, failed, normalised_options(), "/r");
  const std::string want =
      "{\n"
      "  \"applied\": [\n"
      "    {\n"
      "      \"from\": \"/r/Año \\\"1\\\"\\\\\\t\\u0001.txt\",\n"
      "      \"to\": \"/r/Ano_1.txt\",\n"
      "      \"type\": \"file\"\n"
      "    }\n"
      "  ],\n"
      "  \"failed\": [\n"
      "    {\n"
      "      \"error\": \"File exists (os error 17)\",\n"
      "      \"from\": \"/r/a.b\",\n"
      "      \"to\": \"/r/a-b\",\n"
      "      \"type\": \"folder\"\n"
      "    }\n"
      "  ],\n"
      "  \"options\": {\n"
      "    \"caseMode\": \"lower\",\n"
      "    \"effectiveNumberPadding\": 3,\n"
      "    \"filesOnly\": false,\n"
      "    \"hidePaths\": false,\n"
      "    \"ignoreHiddenSystem\": true,\n"
      "    \"ignoreSubfolders\": false,\n"
      "    \"maxLength\": 120,\n"
      "    \"numberPadding\": 3,\n"
      "    \"numberPaddingMode\": \"manual\",\n"
      "    \"spaceMode\": \"dash\"\n"
      "  },\n"
      "  \"root\": \"/r\"\n"
      "}";
  EXPECT_EQ(bytes, want);
}

TEST(RunRecordTest, EmptyListsStayOnTheirLine) {
  const std::string bytes = write_run_record({}, {}, normalised_options(), "/r");
  EXPECT_TRUE(bytes.starts_with("{\n  \"applied\": [],\n  \"failed\": [],\n  \"options\": {\n"))
      << bytes;
  EXPECT_TRUE(bytes.ends_with("\n  \"root\": \"/r\"\n}")) << bytes;
}

// The record as the JSON library writes it from the record values, sorted
// and pretty-printed: the bytes the direct writer must give.
std::string library_form(const std::vector<AppliedItem>& applied,
                         const std::vector<FailedItem>& failed, const Options& options,
                         const std::string& root) {
  json record = json::object();
  record["applied"] = json::array();
  for (const AppliedItem& item : applied) record["applied"].push_back(applied_item_to_value(item));
  record["failed"] = json::array();
  for (const FailedItem& item : failed) record["failed"].push_back(failed_item_to_value(item));
  record["options"] = options_to_value(options);
  record["root"] = root;
  return record.dump(2);
}

TEST(RunRecordTest, SameBytesAsTheJsonLibrary) {
  Options defaults = normalised_options();
  defaults.caseMode = CaseMode::kPreserve;
  defaults.filesOnly = true;
  defaults.hidePaths = true;
  defaults.ignoreSubfolders = true;
  defaults.numberPadding = 12;
  defaults.maxLength = 240;
  const std::string every_control = [] {
    std::string s;
    for (char c = 1; c < 0x20; ++c) s.push_back(c);
    return s + "\x7f\"\\/";
  }();
  struct Case {
    const char* label;
    std::vector<AppliedItem> applied;
    std::vector<FailedItem> failed;
    Options options;
    std::string root;
  } cases[] = {
      {"empty", {}, {}, normalised_options(), "/"},
      {"several of each",
       {{EntryKind::kFile, "/r/a", "/r/b"},
        {EntryKind::kFolder, "/r/c d", "/r/c_d"},
        {EntryKind::kFile, "/r/é", "/r/e"}},
       {{EntryKind::kFile, "/r/x", "/r/y", "File exists (os error 17)"},
        {EntryKind::kFolder, "/r/z", "/r/w", "Operation not permitted (os error 1)"}},
       defaults,
       "/r"},
      {"every escape",
       {{EntryKind::kFile, every_control, "/r/\u00e9\u4e2d"}},
       {{EntryKind::kFolder, "/r/\t", every_control, every_control}},
       normalised_options(),
       "/r/" + every_control},
  };
  for (const auto& c : cases)
    EXPECT_EQ(write_run_record(c.applied, c.failed, c.options, c.root),
              library_form(c.applied, c.failed, c.options, c.root))
        << c.label;
}

// The record made in pieces, for a file written as it is made, is the
// record's bytes whatever the pieces' size; a piece that cannot be written
// stops the writing with its error, and nothing after it is handed on.
TEST(RunRecordTest, RecordInPiecesIsTheRecord) {
  std::vector<AppliedItem> applied;
  std::vector<FailedItem> failed;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    applied.push_back({EntryKind::kFile, "/r/a \"" + n + "\"", "/r/a_" + n});
    if (i % 3 == 0)
      failed.push_back(
          {EntryKind::kFolder, "/r/\x01" + n, "/r/b" + n, "File exists (os error 17)"});
  }
  const Options options = normalised_options();
  struct Case {
    const char* label;
    std::vector<AppliedItem> applied;
    std::vector<FailedItem> failed;
    std::size_t piece_size;
  } cases[] = {
      {"a piece for each move", applied, failed, 1},
      {"pieces of several moves", applied, failed, 1000},
      {"one piece", applied, failed, 1 << 20},
      {"no moves", {}, {}, 1},
      {"failures only", {}, failed, 100},
  };
  for (const Case& c : cases) {
    std::string made;
    std::size_t pieces = 0;
    const Result<std::uint64_t> size = write_run_record_in_pieces(
        c.applied, c.failed, options, "/r", c.piece_size, [&](std::string_view piece) {
          ++pieces;
          made.append(piece);
          return Result<void>();
        });
    ASSERT_TRUE(size.ok()) << c.label;
    const std::string want = write_run_record(c.applied, c.failed, options, "/r");
    EXPECT_EQ(made, want) << c.label;
    EXPECT_EQ(*size, want.size()) << c.label;
    if (c.piece_size == 1) {
      EXPECT_EQ(pieces, c.applied.size() + c.failed.size() + 1) << c.label;
    }
  }

  std::size_t handed = 0;
  const Result<std::uint64_t> stopped =
      write_run_record_in_pieces(applied, failed, options, "/r", 100, [&](std::string_view) {
        return ++handed == 3 ? Result<void>::failure("No space left on device (os error 28)")
                             : Result<void>();
      });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "No space left on device (os error 28)");
  EXPECT_EQ(handed, 3u);
}

// The frame's bytes, as a file would hold them.
std::string frame_bytes(const RunRecordDraft& draft) {
  std::string out;
  for (const fs::FilePiece& piece : draft.frame())
    out.append(piece.bytes).append(piece.spaces, ' ');
  return out;
}

void put(std::string& file, const RunRecordDraft::Write& write) {
  ASSERT_LE(write.offset + write.bytes.size(), file.size());
  file.replace(write.offset, write.bytes.size(), write.bytes);
}

// The room taken before the moves holds the record however they turn out
// (all applied, all failed, or split, with error texts as long as the system
// gives and made of bytes that JSON escapes), and at every step between, the
// frame with the moves written into it so far is a valid record that lists
// exactly those moves; the final record then takes the frame's place.
TEST(RunRecordTest, DraftIsATrueRecordAfterEveryMove) {
  // An error text of bytes that each take six once escaped ("\u0001").
  constexpr std::size_t kErrorSize = 40;
  const std::string worst_error(kErrorSize, '\x01');
  constexpr std::size_t kEscapedErrorSize = 6 * kErrorSize;
  const std::vector<PlannedMove> planned = {
      {EntryKind::kFile, "/r/a \"1\".txt", "/r/a_1.txt", kEscapedErrorSize},
      {EntryKind::kFolder, "/r/\x01", "/r/b", kEscapedErrorSize},
      {EntryKind::kFile, "/r/c", "/r/d", kEscapedErrorSize},
  };
  const Options options = normalised_options();
  for (std::size_t failed_mask = 0; failed_mask < 8; ++failed_mask) {
    RunRecordDraft draft(planned, options, "/r");
    std::string file = frame_bytes(draft);
    ASSERT_EQ(file.size(), draft.size());
    std::vector<AppliedItem> applied;
    std::vector<FailedItem> failed;
    const auto check = [&](const char* step) {
      const json record = json::parse(file, nullptr, false);
      ASSERT_FALSE(record.is_discarded()) << failed_mask << " " << step << "\n" << file;
      std::vector<std::string> keys;
      for (const auto& [key, value] : record.items()) keys.push_back(key);
      EXPECT_EQ(keys, (std::vector<std::string>{"applied", "failed", "options", "root"}));
      // The lists read back give the record of exactly the moves so far.
      EXPECT_EQ(write_run_record(read_applied_items(record["applied"]),
                                 read_failed_items(record["failed"]), options, "/r"),
                write_run_record(applied, failed, options, "/r"))
          << failed_mask << " " << step;
      EXPECT_EQ(record["root"], "/r");
    };
    check("frame");
    for (std::size_t i = 0; i < planned.size(); ++i) {
      const PlannedMove& m = planned[i];
      std::optional<RunRecordDraft::Write> write;
      if (failed_mask & (1u << i)) {
        failed.push_back({m.type, std::string(m.from), std::string(m.to), worst_error});
        write = draft.add(failed.back());
      } else {
        applied.push_back({m.type, std::string(m.from), std::string(m.to)});
        write = draft.add(applied.back());
      }
      ASSERT_TRUE(write) << failed_mask << " " << i;
      put(file, *write);
      check("move");
    }
    const std::string record = write_run_record(applied, failed, options, "/r");
    ASSERT_LE(record.size(), draft.size()) << failed_mask;
    file.replace(0, draft.size(), record + std::string(draft.size() - record.size(), ' '));
    check("final write");
    file.resize(record.size());
    EXPECT_EQ(file, record);
  }
}

// A kill can cut a write short between pages, never within one: each move's
// piece of the record lies within one page of 4096 bytes wherever it fits in
// half of one, and the room holds every move however the pieces fall, also
// pieces too long to keep within a page.
TEST(RunRecordTest, DraftPiecesCrossNoPageBoundary) {
  struct Case {
    const char* label;
    std::size_t moves;
    std::size_t path_size;  // of each `from` and `to`, varied by the move's index
  } cases[] = {
      {"short paths", 400, 40},
      {"paths near half a page", 60, 900},
      {"paths longer than a page", 8, 5000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 2 * c.moves; ++i)
      paths.push_back("/r/" + std::string(c.path_size + i * 7 % 61, 'a' + i % 26));
    std::vector<PlannedMove> planned;
    for (std::size_t i = 0; i < c.moves; ++i)
      planned.push_back({EntryKind::kFile, paths[2 * i], paths[2 * i + 1], 80});
    for (const bool fail : {false, true}) {
      RunRecordDraft draft(planned, normalised_options(), "/r");
      std::string file = frame_bytes(draft);
      for (const PlannedMove& m : planned) {
        std::optional<RunRecordDraft::Write> write;
        if (fail) {
          write = draft.add(
              FailedItem{m.type, std::string(m.from), std::string(m.to), std::string(40, '"')});
        } else {
          write = draft.add(AppliedItem{m.type, std::string(m.from), std::string(m.to)});
        }
        ASSERT_TRUE(write) << c.label;
        const std::uint64_t first = write->offset / 4096;
        const std::uint64_t last = (write->offset + write->bytes.size() - 1) / 4096;
        if (write->bytes.size() <= 2048) {
          EXPECT_EQ(first, last) << c.label << " at " << write->offset;
        }
        put(file, *write);
      }
      const json record = json::parse(file, nullptr, false);
      ASSERT_FALSE(record.is_discarded()) << c.label;
      EXPECT_EQ(record[fail ? "failed" : "applied"].size(), c.moves) << c.label;
    }
  }
}

// An error text longer than the bound does not fit its list's room: that
// list takes no further move, so that it never shows a later move without
// an earlier one, and the other list goes on.
TEST(RunRecordTest, DraftListThatIsFullTakesNoLaterMove) {
  const std::vector<PlannedMove> planned = {
      {EntryKind::kFile, "/r/a", "/r/b", 4},
      {EntryKind::kFile, "/r/c", "/r/d", 4},
      {EntryKind::kFile, "/r/e", "/r/f", 4},
  };
  RunRecordDraft draft(planned, normalised_options(), "/r");
  std::string file = frame_bytes(draft);
  EXPECT_FALSE(draft.add(FailedItem{EntryKind::kFile, "/r/a", "/r/b", std::string(1000, 'x')}));
  EXPECT_FALSE(draft.add(FailedItem{EntryKind::kFile, "/r/c", "/r/d", "x"}));
  const auto write = draft.add(AppliedItem{EntryKind::kFile, "/r/e", "/r/f"});
  ASSERT_TRUE(write);
  put(file, *write);
  const json record = json::parse(file);
  EXPECT_EQ(record["applied"].size(), 1u);
  EXPECT_EQ(record["failed"], json::array());
}

TEST(RunRecordTest, ReadingListsBack) {
  struct Case {
    const char* label;
    json list;
    std::size_t count;  // 0 when unreadable or empty
  } cases[] = {
      {"objects", json::parse(R"([{"type":"file","from":"a","to":"b"}])"), 1},
      {"other members ignored",
       json::parse(R"([{"type":"file","from":"a","to":"b","error":"e","x":1}])"), 1},
      {"lists of three texts", json::parse(R"([["file","a","b"],["folder","c","d"]])"), 2},
      {"missing member", json::parse(R"([{"type":"file","from":"a"}])"), 0},
      {"member not text", json::parse(R"([{"type":"file","from":"a","to":1}])"), 0},
      {"too many texts", json::parse(R"([["file","a","b","c"]])"), 0},
      {"kind neither file nor folder", json::parse(R"([["link","a","b"]])"), 0},
      {"one bad element spoils the list", json::parse(R"([{"type":"file","from":"a","to":"b"},3])"),
       0},
      {"not a list", json::parse(R"({"type":"file"})"), 0},
      {"absent", json(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_applied_items(c.list).size(), c.count) << c.label;

  const auto failed = read_failed_items(json::parse(R"([["folder","a","b","why"]])"));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].type, EntryKind::kFolder);
  EXPECT_EQ(failed[0].error, "why");
  EXPECT_TRUE(read_failed_items(json::parse(R"([["folder","a","b"]])")).empty());
  EXPECT_TRUE(read_failed_items(json::parse(R"([{"type":"f","from":"a","to":"b"}])")).empty());

  const auto applied = read_applied_items(json::parse(R"([{"to":"b","type":"file","from":"a"}])"));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].type, EntryKind::kFile);
  EXPECT_EQ(applied[0].from, "a");
  EXPECT_EQ(applied[0].to, "b");
}

}  // namespace
}  // namespace clarimo
