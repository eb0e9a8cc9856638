/*
 * Checks the decoding of the Options argument, the reading of a call's JSON text and the compact
 * writers of the result records, each against exact values or exact texts. Option tests start from
 * page_options, change one or two keys with with or without, pass the result to
 * read_options_argument and compare either the decoded fields or the whole error text. Writer
 * tests fill records by hand and compare entire output strings, so any change to member order,
 * spacing or escaping fails a comparison.
 */
#include "core/records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/invocation.hpp"
#include "core/json_writer.hpp"
#include "core/options_decoder.hpp"
#include "core/scan_inputs.hpp"
#include "core/scan_table.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;

// The options object the page sends: nine keys, no effectiveNumberPadding.
json page_options() {
  // numberPadding is sent as the text "auto" here, which decodes to a requested width of 1; the
  // cases below derive their inputs from this object by one or two changes.
  return json::parse(R"({"caseMode":"preserve","ignoreHiddenSystem":true,"filesOnly":false,
    "ignoreSubfolders":false,"hidePaths":false,"spaceMode":"underscore",
    "numberPaddingMode":"auto","numberPadding":"auto","maxLength":120})");
}

// Takes the object by value, so each call returns a changed copy and leaves page_options() or a
// shared base as it was; nested calls stack their changes.
json with(json base, const std::string& key, const json& value) {
  base[key] = value;
  return base;
}

// Erasing a key that is absent does nothing, so a list may name keys the base lacks.
json without(json base, std::initializer_list<std::string> keys) {
  for (const auto& k : keys) base.erase(k);
  return base;
}

TEST(ReadOptions, PageObjectDecodesWithDefaults) {
  auto o = read_options_argument(page_options());
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->caseMode, CaseMode::kPreserve);
  EXPECT_TRUE(o->ignoreHiddenSystem);
  EXPECT_EQ(o->spaceMode, SpaceMode::kUnderscore);
  EXPECT_EQ(o->numberPaddingMode, NumberPaddingMode::kAuto);
  EXPECT_EQ(o->numberPadding, 1u);  // what "auto" asks for
  EXPECT_EQ(o->maxLength, 120u);
  // effectiveNumberPadding is not sent, so it stays at its default 0 until the scan's
  // normalisation fills it.
  EXPECT_EQ(o->effectiveNumberPadding, 0u);

  // filesOnly, ignoreSubfolders and hidePaths may be left out and decode as false, unlike
  // ignoreHiddenSystem, whose absence is an error in ErrorTexts.
  auto d = read_options_argument(
      without(page_options(), {"filesOnly", "ignoreSubfolders", "hidePaths"}));
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_FALSE(d->filesOnly);
  EXPECT_FALSE(d->ignoreSubfolders);
  EXPECT_FALSE(d->hidePaths);
}

// A number as a call's text gives it.
json wide(const char* text) {
  // A failed read is recorded on the test, but the helper still returns a null value, so the
  // calling case runs on and fails on its own comparison.
  Result<json> read = read_call_json(text);
  EXPECT_TRUE(read.ok()) << text;
  return read.ok() ? *read : json();
}

// A call's text reads as the library reads it, but for integers too large for
// 64 bits, which keep their digits; a text that is no JSON fails with the
// library's own text.
TEST(ReadCallJson, KeepsWideIntegersAndReadsTheRestAsTheLibrary) {
  for (const char* text :
       {R"({"a":[1,-2,18446744073709551615,-9223372036854775808,1.5,1e30,-0.0,"x",null,true]})",
        "[]", "  7 ", R"("\u00e9")"}) {
    const Result<json> read = read_call_json(text);
    ASSERT_TRUE(read.ok()) << text;
    EXPECT_EQ(*read, json::parse(text)) << text;
    EXPECT_EQ(read->dump(), json::parse(text).dump()) << text;
  }
  // Integers beyond both 64-bit ranges, above 2^64-1 or below -2^63, are read into values whose
  // exact digits wide_integer_digits gives back.
  struct Wide {
    const char* text;
    const char* digits;
  } wides[] = {{"18446744073709551616", "18446744073709551616"},
               {"-9223372036854775809", "-9223372036854775809"},
               {"123456789012345678901234567890", "123456789012345678901234567890"}};
  for (const Wide& w : wides) {
    const Result<json> read = read_call_json(std::string("[") + w.text + "]");
    ASSERT_TRUE(read.ok()) << w.text;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(wide_integer_digits((*read)[0]), std::optional<std::string_view>(w.digits));
  }
  // A float, even a large whole one, has no kept digits.
  EXPECT_EQ(wide_integer_digits(json(1e30)), std::nullopt);
  // Empty, unclosed, trailing-comma, missing-colon and lone-surrogate texts must all fail; the
  // catch compares the error with the library's what() text, and a text the library accepts counts
  // as a failure itself.
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "\"\\ud800\""}) {
    const Result<json> read = read_call_json(text);
    ASSERT_FALSE(read.ok()) << text;
    try {
      const json parsed = json::parse(text);
      ADD_FAILURE() << "the library reads " << text << " as " << parsed.dump();
    } catch (const json::parse_error& e) {
      EXPECT_EQ(read.error(), e.what()) << text;
    }
  }
}

TEST(ReadOptions, ErrorTexts) {
  const json base = page_options();
  // A whole number written as a float, 3.0 or 1e3, is still a float and is shown with ".0", 1e3 as
  // `1000.0`; integers out of range are shown with all their digits, even beyond 64 bits. Keys
  // match by exact case, so "CaseMode" does not stand for caseMode.
  struct Case {
    const char* what;
    json input;
    std::string expected;
  } cases[] = {
      {"missing ignoreHiddenSystem", without(base, {"ignoreHiddenSystem"}),
       "missing field `ignoreHiddenSystem`"},
      {"missing caseMode and maxLength", without(base, {"caseMode", "maxLength"}),
       "missing field `caseMode`"},
      {"only a capitalised key", with(without(base, {"caseMode"}), "CaseMode", "lower"),
       "missing field `caseMode`"},
      {"missing numberPadding", without(base, {"numberPadding"}), "missing field `numberPadding`"},
      {"filesOnly null", with(base, "filesOnly", nullptr),
       "invalid type: null, expected a boolean"},
      {"caseMode number", with(base, "caseMode", 3),
       "invalid type: integer `3`, expected a string"},
      {"spaceMode bool", with(base, "spaceMode", true),
       "invalid type: boolean `true`, expected a string"},
      {"hidePaths text", with(base, "hidePaths", "yes"),
       "invalid type: string \"yes\", expected a boolean"},
      {"maxLength 12.5", with(base, "maxLength", 12.5),
       "invalid type: floating point `12.5`, expected u32"},
      {"maxLength 3.0 is a float", json::parse(R"({"caseMode":"preserve","ignoreHiddenSystem":false,
         "spaceMode":"dash","numberPaddingMode":"auto","numberPadding":1,"maxLength":3.0})"),
       "invalid type: floating point `3.0`, expected u32"},
      {"maxLength 1e3", json::parse(R"({"maxLength":1e3})"),
       "invalid type: floating point `1000.0`, expected u32"},
      {"maxLength -1", with(base, "maxLength", -1), "invalid value: integer `-1`, expected u32"},
      {"maxLength 2^32", with(base, "maxLength", 4294967296ull),
       "invalid value: integer `4294967296`, expected u32"},
      // An integer written with more digits than 64 bits hold is out of range
      // as the others are, whatever the reader could make of it as a float;
      // written with an exponent, it is a float.
      {"maxLength beyond 64 bits", with(base, "maxLength", wide("123456789012345678901234567890")),
       "invalid value: integer `123456789012345678901234567890`, expected u32"},
      {"maxLength below -2^63", with(base, "maxLength", wide("-9223372036854775809")),
       "invalid value: integer `-9223372036854775809`, expected u32"},
      {"maxLength 1e30", with(base, "maxLength", wide("1e30")),
       "invalid type: floating point `1000000000000000000000000000000.0`, expected u32"},
      {"caseMode beyond 64 bits", with(base, "caseMode", wide("18446744073709551616")),
       "invalid type: integer `18446744073709551616`, expected a string"},
      {"effectiveNumberPadding list", with(base, "effectiveNumberPadding", json::array()),
       "invalid type: sequence, expected u32"},
      {"maxLength object", with(base, "maxLength", json::object()),
       "invalid type: map, expected u32"},
      // Keys come in byte order: filesOnly sorts before maxLength, and a faulty
      // value is reported before any missing key.
      {"first faulty key wins",
       with(with(without(base, {"caseMode"}), "maxLength", -5), "filesOnly", 1),
       "invalid type: integer `1`, expected a boolean"},
      {"fault before missing", with(without(base, {"caseMode"}), "maxLength", "x"),
       "invalid type: string \"x\", expected u32"},
      {"a text argument", json("options"),
       "invalid type: string \"options\", expected struct Options"},
      {"null argument", json(nullptr), "invalid type: null, expected struct Options"},
      {"number argument", json(7), "invalid type: integer `7`, expected struct Options"},
      {"quote in text", with(base, "hidePaths", "a\"b\\c"),
       "invalid type: string \"a\\\"b\\\\c\", expected a boolean"},
  };
  // ASSERT_FALSE stops the test at the first case that decodes, naming it through c.what; error
  // texts are compared whole, backquotes and escaped quotes included.
  for (const auto& c : cases) {
    auto o = read_options_argument(c.input);
    ASSERT_FALSE(o.ok()) << c.what;
    EXPECT_EQ(o.error(), c.expected) << c.what;
  }
}

// maxLength takes the whole u32 range, 0 through 4294967295; 2^32 fails in ErrorTexts.
TEST(ReadOptions, BoundsAndAnyPaddingValue) {
  for (std::uint64_t n : {0ull, 4294967295ull}) {
    auto o = read_options_argument(with(page_options(), "maxLength", n));
    ASSERT_TRUE(o.ok()) << o.error();
    EXPECT_EQ(o->maxLength, n);
  }
  // Any value decodes, as the width it asks for.
  const struct {
    // As the cases show: "auto" asks for 1; a non-negative integer keeps its low 32 bits, so
    // 4294967296 gives 0 and 4294967301 (2^32 + 5) gives 5; a text holding a whole number reads as
    // it, "+7" as 7; anything else, including 3.0, -1, "7 " with its trailing space and an integer
    // wider than 64 bits, asks for 2.
    json sent;
    std::uint32_t width;
  } paddings[] = {{json("auto"), 1},
                  {json(3), 3},
                  {json(nullptr), 2},
                  {json::array({1, 2}), 2},
                  {json::object({{"a", 1}}), 2},
                  {json(3.0), 2},
                  {json(-1), 2},
                  {json("+7"), 7},
                  {json("7 "), 2},
                  {json(4294967296ull), 0},
                  {json(4294967301ull), 5},
                  {wide("123456789012345678901234567890"), 2}};
  // This is the width asked for, before normalisation: 4294967296 decodes to 0 here, while a
  // normalised 0 is written as 1.
  for (const auto& p : paddings) {
    auto o = read_options_argument(with(page_options(), "numberPadding", p.sent));
    ASSERT_TRUE(o.ok()) << p.sent.dump();
    EXPECT_EQ(o->numberPadding, p.width) << p.sent.dump();
  }
  // Any text decodes; one that names no mode as the mode that stands in for
  // it.
  const struct {
    // Mode texts match exactly and in full: "LOWER", "Dash", "Auto", "title" and "" all fall back
    // to the mode that records.hpp names for other text.
    const char* key;
    json sent;
    std::string_view decoded;
  } modes[] = {{"caseMode", "LOWER", "preserve"},     {"caseMode", "lower", "lower"},
               {"caseMode", "upper", "upper"},        {"caseMode", "", "preserve"},
               {"spaceMode", "dash", "dash"},         {"spaceMode", "titleCompact", "titleCompact"},
               {"spaceMode", "Dash", "underscore"},   {"spaceMode", "title", "underscore"},
               {"numberPaddingMode", "auto", "auto"}, {"numberPaddingMode", "Auto", "manual"},
               {"numberPaddingMode", "", "manual"}};
  for (const auto& m : modes) {
    auto o = read_options_argument(with(page_options(), m.key, m.sent));
    ASSERT_TRUE(o.ok()) << m.key << " " << m.sent.dump();
    std::string out;
    // The mode is read back from write_options' output rather than from the field, by finding the
    // key and its text side by side.
    write_options(out, *o);
    EXPECT_NE(out.find("\"" + std::string(m.key) + "\":\"" + std::string(m.decoded) + "\""),
              std::string::npos)
        << m.key << " " << m.sent.dump() << ": " << out;
  }
  // A key that Options does not have is ignored, whatever its value.
  auto extra = read_options_argument(with(page_options(), "whatever", json::array({nullptr})));
  EXPECT_TRUE(extra.ok());
}

TEST(ReadOptions, ArrayForms) {
  // The array form lists the fields in the order Options declares them, ten elements with
  // effectiveNumberPadding last; here padding 4 and width 9 both survive decoding.
  const json ten = json::parse(R"(["upper",true,false,true,false,"dash","manual",4,60,9])");
  auto full = read_options_argument(ten);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->caseMode, CaseMode::kUpper);
  EXPECT_TRUE(full->ignoreSubfolders);
  EXPECT_EQ(full->spaceMode, SpaceMode::kDash);
  EXPECT_EQ(full->numberPaddingMode, NumberPaddingMode::kManual);
  EXPECT_EQ(full->numberPadding, 4u);
  EXPECT_EQ(full->maxLength, 60u);
  EXPECT_EQ(full->effectiveNumberPadding, 9u);

  // Nine elements decode too, the missing tenth leaving effectiveNumberPadding at 0.
  json nine = ten;
  nine.erase(9);
  auto short9 = read_options_argument(nine);
  ASSERT_TRUE(short9.ok()) << short9.error();
  EXPECT_EQ(short9->effectiveNumberPadding, 0u);

  // first(n) takes the first n elements of ten and fills any place beyond ten with 0, which builds
  // the eleven-element case.
  auto first = [&](std::size_t n) {
    json a = json::array();
    for (std::size_t i = 0; i < n && i < 10; ++i) a.push_back(ten[i]);
    while (a.size() < n) a.push_back(0);
    return a;
  };
  // The length reported is the position of the first required element that is missing: positions 2
  // to 4 hold the three booleans the object form may omit, so arrays of 2 to 5 elements all report
  // 5, spaceMode's position, while 8 elements report 8, maxLength's position, and 1 reports 1.
  struct Case {
    std::size_t size;
    std::string expected;
  } cases[] = {
      {0, "invalid length 0, expected struct Options with 10 elements"},
      {1, "invalid length 1, expected struct Options with 10 elements"},
      {2, "invalid length 5, expected struct Options with 10 elements"},
      {4, "invalid length 5, expected struct Options with 10 elements"},
      {5, "invalid length 5, expected struct Options with 10 elements"},
      {8, "invalid length 8, expected struct Options with 10 elements"},
      {11, "invalid length 11, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto o = read_options_argument(first(c.size));
    ASSERT_FALSE(o.ok()) << c.size;
    EXPECT_EQ(o.error(), c.expected) << c.size;
  }
  // An element's type error comes before the length error.
  auto bad = read_options_argument(json::parse(R"(["upper","no"])"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid type: string \"no\", expected a boolean");
}

TEST(Writers, StringEscaping) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\x", "\"C:\\\\x\""},
      {"/a/b", "\"/a/b\""},
      {std::string("\b\f\n\r\t", 5), "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "\"Caf\xC3\xA9 \xE2\x82\xAC\""},
  };
  // json_escaped_size must agree with write_json_string on every case: a"b writes as 6 bytes with
  // its quotes, so its size is 4.
  for (const auto& c : cases) {
    std::string out;
    write_json_string(out, c.input);
    EXPECT_EQ(out, c.expected) << c.input;
    // The size the record's room is counted by, without the quotation marks.
    EXPECT_EQ(json_escaped_size(c.input), c.expected.size() - 2) << c.input;
  }
}

TEST(Writers, RecordsInDeclaredOrderCompact) {
  Options o;
  o.caseMode = CaseMode::kLower;
  o.spaceMode = SpaceMode::kDash;
  o.numberPaddingMode = NumberPaddingMode::kManual;
  o.numberPadding = 3;
  o.maxLength = 120;
  o.effectiveNumberPadding = 3;
  // An empty ScanTable still writes every member, items as [], with no spaces, options in the
  // order Options declares its fields and effectiveNumberPadding as given.
  ScanTable empty;
  empty.root = "/r";
  empty.options = o;
  EXPECT_EQ(write_scan_table(empty),
            R"({"root":"/r","options":{"caseMode":"lower","ignoreHiddenSystem":false,)"
            R"("filesOnly":false,"ignoreSubfolders":false,"hidePaths":false,"spaceMode":"dash",)"
            R"("numberPaddingMode":"manual","numberPadding":3,"maxLength":120,)"
            R"("effectiveNumberPadding":3},"total":0,"changeCount":0,"blockedCount":0,)"
            R"("noticeCount":0,"items":[]})");

  ScanItemPieces item;
  item.id = 7;
  item.type = EntryKind::kFile;
  // Only id, type and the two names are set; every other text writes as "" and every flag as
  // false, each member still present in ScanItem's order.
  item.name = {{}, 0, "a b.txt", false};
  item.suggestedName = {{}, 0, "a_b.txt", false};
  std::string out;
  write_scan_item(out, item);
  EXPECT_EQ(out,
            R"({"id":7,"type":"file","name":"a b.txt","suggestedName":"a_b.txt",)"
            R"("relativePath":"","suggestedRelativePath":"","sourcePath":"","targetPath":"",)"
            R"("changed":false,"pathChanged":false,"lengthTrimmed":false,"dedupeNumbered":false,)"
            R"("warnings":[]})");

  ApplyResult r;
  r.appliedCount = 1;
  r.failedCount = 1;
  r.applied.push_back({EntryKind::kFile, "/r/a b", "/r/a_b"});
  r.failed.push_back(
      {EntryKind::kFolder, "/r/X", "/r/x", "No such file or directory (os error 2)"});
  r.logPath = "/w/outputs/rename-log-1.json";
  // The error line uses the R"x(...)x" delimiter because its text holds a closing parenthesis
  // followed by a quote, which would end a plain raw string.
  EXPECT_EQ(write_apply_result(r),
            R"({"appliedCount":1,"failedCount":1,"applied":[{"type":"file","from":"/r/a b",)"
            R"("to":"/r/a_b"}],"failed":[{"type":"folder","from":"/r/X","to":"/r/x",)"
            R"x("error":"No such file or directory (os error 2)"}],)x"
            R"("logPath":"/w/outputs/rename-log-1.json"})");
  // A default FolderSelection writes its empty root as "".
  EXPECT_EQ(write_folder_selection({}), R"({"root":""})");
}

// The reply and the run record echo the width that the scan used, as a
// number, whatever the page sent.
TEST(Writers, NumberPaddingWrittenAsTheWidthUsed) {
  // As the cases show, normalisation raises 0 to 1 and lowers 99 to 12, reads the text "4" as 4,
  // and keeps 2 for values that asked for it.
  const struct {
    const char* sent;
    const char* written;
  } cases[] = {{"\"auto\"", "1"}, {"3", "3"},  {"3.0", "2"}, {"null", "2"}, {"[]", "2"},
               {"true", "2"},     {"-1", "2"}, {"0", "1"},   {"99", "12"},  {"\"4\"", "4"}};
  for (const auto& c : cases) {
    auto o = read_options_argument(with(with(page_options(), "numberPaddingMode", "manual"),
                                        "numberPadding", json::parse(c.sent)));
    ASSERT_TRUE(o.ok()) << c.sent;
    std::string out;
    // write_options gets the normalised copy, so both numberPadding and effectiveNumberPadding
    // show the width used rather than what was sent.
    write_options(out, normalize_options(*o));
    // The trailing "," and "}" pin where each value ends, so a width of 1 cannot match 12; the "}"
    // also requires effectiveNumberPadding to be the last member of options.
    EXPECT_NE(out.find(std::string("\"numberPadding\":") + c.written + ","), std::string::npos)
        << c.sent << ": " << out;
    EXPECT_NE(out.find(std::string("\"effectiveNumberPadding\":") + c.written + "}"),
              std::string::npos)
        << c.sent << ": " << out;
  }
}

}  // namespace
}  // namespace clarimo
