#include "core/run_record.hpp"

#include <string>

#include <gtest/gtest.h>

namespace clarimo {
namespace {

using json = nlohmann::json;

Options normalised_options() {
  Options o;
  o.caseMode = "lower";
  o.ignoreHiddenSystem = true;
  o.spaceMode = "dash";
  o.numberPaddingMode = "manual";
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
      {"file", "/r/Año \"1\"\\\t\x01.txt", "/r/Ano_1.txt"}};
  const std::vector<FailedItem> failed = {
      {"folder", "/r/a.b", "/r/a-b", "File exists (os error 17)"}};
  const std::string bytes =
      encode_run_record(build_run_record(applied, failed, normalised_options(), "/r")).bytes;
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
  const std::string bytes =
      encode_run_record(build_run_record({}, {}, normalised_options(), "/r")).bytes;
  EXPECT_TRUE(bytes.starts_with("{\n  \"applied\": [],\n  \"failed\": [],\n  \"options\": {\n"))
      << bytes;
  EXPECT_TRUE(bytes.ends_with("\n  \"root\": \"/r\"\n}")) << bytes;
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
      {"one bad element spoils the list",
       json::parse(R"([{"type":"file","from":"a","to":"b"},3])"), 0},
      {"not a list", json::parse(R"({"type":"file"})"), 0},
      {"absent", json(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_applied_items(c.list).size(), c.count) << c.label;

  const auto failed = read_failed_items(json::parse(R"([["folder","a","b","why"]])"));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].type, "folder");
  EXPECT_EQ(failed[0].error, "why");
  EXPECT_TRUE(read_failed_items(json::parse(R"([["folder","a","b"]])")).empty());
  EXPECT_TRUE(read_failed_items(json::parse(R"([{"type":"f","from":"a","to":"b"}])")).empty());

  const auto applied = read_applied_items(json::parse(R"([{"to":"b","type":"file","from":"a"}])"));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].type, "file");
  EXPECT_EQ(applied[0].from, "a");
  EXPECT_EQ(applied[0].to, "b");
}

}  // namespace
}  // namespace clarimo
