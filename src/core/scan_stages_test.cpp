/*
 * Tests each stage declared in scan_stages.hpp on small in-memory records: normalize_options on
 * tables of sent texts and padding values, dedupe_suggested_names on items built as the naming
 * pass would leave them, rebuild_relative_paths on paths through renamed folders, and the counts
 * of assemble_scan_result. Each table-driven test runs every case through one stage and compares
 * the fields it sets, tagging failures with the case's input or label.
 */
#include "core/scan_stages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/core/test_support.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;
using testing::os_path;
using testing::os_rel;

// Sets effectiveNumberPadding to 7 and hidePaths to true so the tests can see that
// normalize_options replaces the first with the computed width and leaves the second as sent.
Options sent_options(std::string case_mode, std::string space_mode, std::string padding_mode,
                     json padding, std::uint32_t max_length) {
  Options o;
  o.caseMode = std::move(case_mode);
  o.spaceMode = std::move(space_mode);
  o.numberPaddingMode = std::move(padding_mode);
  o.numberPadding = std::move(padding);
  o.maxLength = max_length;
  o.effectiveNumberPadding = 7;
  o.hidePaths = true;
  return o;
}

// The mode texts match exactly, so "Upper", "Dash" and "LOWER" fall back to the defaults while
// "upper" and "dash" stay. maxLength is clamped at both ends: 0 gives 12, 241 and 4294967295 give
// 240. Padding is fixed at 3 so only texts and length vary.
TEST(NormalizeOptionsTest, TextsAndLength) {
  struct Case {
    const char* case_mode;
    const char* space_mode;
    const char* padding_mode;
    std::uint32_t max_length;
    const char* want_case;
    const char* want_space;
    const char* want_mode;
    std::uint32_t want_length;
  } cases[] = {
      {"Upper", "Dash", "Auto", 120, "preserve", "underscore", "manual", 120},
      {"upper", "dash", "auto", 0, "upper", "dash", "auto", 12},
      {"lower", "titleCompact", "manual", 12, "lower", "titleCompact", "manual", 12},
      {"preserve", "underscore", "", 241, "preserve", "underscore", "manual", 240},
      {"", "", "x", 4294967295u, "preserve", "underscore", "manual", 240},
      {"LOWER", "title", "manual", 240, "preserve", "underscore", "manual", 240},
  };
  for (const auto& c : cases) {
    const Options o =
        normalize_options(sent_options(c.case_mode, c.space_mode, c.padding_mode, 3, c.max_length));
    EXPECT_EQ(o.caseMode, c.want_case) << c.case_mode;
    EXPECT_EQ(o.spaceMode, c.want_space) << c.space_mode;
    EXPECT_EQ(o.numberPaddingMode, c.want_mode) << c.padding_mode;
    EXPECT_EQ(o.maxLength, c.want_length) << c.max_length;
    EXPECT_TRUE(o.hidePaths);
  }
}

// Mode "auto" gives 1 whatever is sent. In "manual", an unsigned number or a string of digits with
// at most one leading '+' is the request, 0 gives 1 and anything above 12 gives 12. Every other
// form, such as a negative or float number, null, bool, array, object, "-3", " 3" or "3.0", gives
// 2, and the string "auto" gives 1. The text "4294967296" also gives 2, while an unsigned JSON
// number keeps only its low 32 bits: 4294967299 gives 3, and 4294967296 gives 0 and so 1.
TEST(NormalizeOptionsTest, PaddingWidths) {
  struct Case {
    const char* mode;
    json sent;
    std::uint32_t width;
  } cases[] = {
      {"auto", 5, 1},
      {"auto", "x", 1},
      {"manual", 0, 1},
      {"manual", 1, 1},
      {"manual", 3, 3},
      {"manual", 12, 12},
      {"manual", 99, 12},
      {"manual", "4", 4},
      {"manual", "+4", 4},
      {"manual", "003", 3},
      {"manual", "auto", 1},
      {"manual", "x", 2},
      {"manual", "", 2},
      {"manual", "+", 2},
      {"manual", "-", 2},
      {"manual", "-3", 2},
      {"manual", "++3", 2},
      {"manual", " 3", 2},
      {"manual", "3.0", 2},
      {"manual", "4294967295", 12},
      {"manual", "4294967296", 2},
      {"manual", "0", 1},
      {"manual", -1, 2},
      {"manual", 3.0, 2},
      {"manual", nullptr, 2},
      {"manual", true, 2},
      {"manual", json::array({3}), 2},
      {"manual", json::object({{"n", 3}}), 2},
      {"manual", 4294967299ull, 3},
      {"manual", 4294967296ull, 1},
      {"manual", 18446744073709551615ull, 12},
  };
  for (const auto& c : cases) {
    const Options o =
        normalize_options(sent_options("preserve", "underscore", c.mode, c.sent, 120));
    EXPECT_EQ(o.effectiveNumberPadding, c.width) << c.mode << " " << c.sent.dump();
    EXPECT_EQ(o.numberPadding, json(c.width)) << c.mode << " " << c.sent.dump();
    // The width replaces the sent value whatever its JSON type, so "4" comes back as the unsigned
    // number 4.
    EXPECT_TRUE(o.numberPadding.is_number_unsigned());
  }
}

// Items as the naming pass leaves them, in one folder or another.
ScanItem named(std::string folder, std::string name, std::string suggested,
               std::string type = "file") {
  // changed compares bytes, so a suggestion that differs only in letter case, as "abcdefgh.TXT"
  // against "abcdefgh.txt", counts as changed.
  ScanItem item;
  item.type = *entry_kind_from_text(type);
  item.name = std::move(name);
  item.sourcePath = fs::join_text(os_path(folder), item.name);
  item.suggestedName = std::move(suggested);
  item.targetPath = fs::join_text(os_path(folder), item.suggestedName);
  item.changed = item.name != item.suggestedName;
  return item;
}

// The expected outcome of one item after numbering: its final proposed name and its changed and
// dedupeNumbered flags.
struct Final {
  std::string name;
  bool changed;
  bool numbered;
};

// Also checks that targetPath is the item's folder, through its last separator, followed by the
// final name, so any renumbering must rebuild targetPath as well.
void expect_final(const std::vector<ScanItem>& items, const std::vector<Final>& want,
                  const char* label) {
  ASSERT_EQ(items.size(), want.size()) << label;
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].suggestedName, want[i].name) << label << " item " << i;
    EXPECT_EQ(items[i].changed, want[i].changed) << label << " item " << i;
    EXPECT_EQ(items[i].dedupeNumbered, want[i].numbered) << label << " item " << i;
    const std::string folder =
        items[i].sourcePath.substr(0, items[i].sourcePath.rfind(fs::kSeparatorText) + 1);
    EXPECT_EQ(items[i].targetPath, folder + items[i].suggestedName) << label << " item " << i;
  }
}

// Worked cases: with max_length 12, "abcdefgh.txt" is already 12 characters, so adding "_01" cuts
// the stem from 8 to 5 characters, giving "abcde_01.txt". ".verylongext" alone is 12, so the stem
// keeps one character: "a_01.verylongext". /r/B and /r/b form one group while /r/A is separate,
// and the unchanged "x.txt" in /r/b claims first. A folder's whole name is stem, so it becomes
// "v.1_01" where a file becomes "v_01.1".
TEST(DedupeTest, ClashNumbering) {
  struct Case {
    const char* label;
    std::vector<ScanItem> items;
    std::uint32_t max_length;
    std::vector<Final> want;
  } cases[] = {
      {"unchanged name wins over an earlier changed one",
       {named("/r", "Foto 1.jpg", "Foto_1.jpg"), named("/r", "Foto_1.jpg", "Foto_1.jpg")},
       120,
       {{"Foto_1_01.jpg", true, true}, {"Foto_1.jpg", false, false}}},
      {"changed ones numbered in walk order",
       {named("/r", "a b.txt", "a-b.txt"), named("/r", "a  b.txt", "a-b.txt"),
        named("/r", "a-b.txt", "a-b.txt")},
       120,
       {{"a-b_01.txt", true, true}, {"a-b_02.txt", true, true}, {"a-b.txt", false, false}}},
      {"stem cut to make room",
       {named("/r", "abcdefgh .txt", "abcdefgh.txt"), named("/r", "abcdefgh.TXT", "abcdefgh.txt")},
       12,
       {{"abcdefgh.txt", true, false}, {"abcde_01.txt", true, true}}},
      {"two unchanged names equal but for case",
       {named("/r", "a.txt", "a.txt"), named("/r", "A.txt", "A.txt")},
       120,
       {{"a.txt", false, false}, {"A_01.txt", true, true}}},
      {"comparison by Unicode lower case",
       {named("/r", "ÁRBOL", "ÁRBOL", "folder"), named("/r", "árbol x", "árbol", "folder")},
       120,
       {{"ÁRBOL", false, false}, {"árbol_01", true, true}}},
      {"folders grouped by the lower case of their path",
       {named("/r/A", "x .txt", "x.txt"), named("/r/B", "x .txt", "x.txt"),
        named("/r/b", "x.txt", "x.txt")},
       120,
       {{"x.txt", true, false}, {"x_01.txt", true, true}, {"x.txt", false, false}}},
      {"folders are all stem",
       {named("/r", "v.1", "v.1", "folder"), named("/r", "v 1", "v.1", "folder")},
       120,
       {{"v.1", false, false}, {"v.1_01", true, true}}},
      {"no room leaves one character of the stem",
       {named("/r", "a.b", "abc.verylongext"), named("/r", "c.d", "abc.verylongext")},
       12,
       {{"abc.verylongext", true, false}, {"a_01.verylongext", true, true}}},
      {"a numbered name that clashes takes the next counter, never stem_01_02",
       {named("/r", "x_01.txt", "x_01.txt"), named("/r", "x.txt", "x.txt"),
        named("/r", "x .txt", "x.txt")},
       120,
       {{"x_01.txt", false, false}, {"x.txt", false, false}, {"x_02.txt", true, true}}},
      {"a suggestion goes on from its counter past a number another suggestion took",
       {named("/r", "x.txt", "x.txt"), named("/r", "x .txt", "x.txt"),
        named("/r", "x_02 .txt", "x_02.txt"), named("/r", "x  .txt", "x.txt")},
       120,
       {{"x.txt", false, false},
        {"x_01.txt", true, true},
        {"x_02.txt", true, false},
        {"x_03.txt", true, true}}},
      {"suggestions equal but for case count apart yet clash in lower case",
       {named("/r", "X.txt", "X.txt"), named("/r", "x .txt", "x.txt"),
        named("/r", "X .txt", "X.txt"), named("/r", "x  .txt", "x.txt")},
       120,
       {{"X.txt", false, false},
        {"x_01.txt", true, true},
        {"X_02.txt", true, true},
        {"x_03.txt", true, true}}},
      {"a folder and a file with one suggestion are numbered each by its own form",
       {named("/r", "v.1", "v.1", "folder"), named("/r", "v 1", "v.1", "folder"),
        named("/r", "v.1 ", "v.1"), named("/r", "v  1", "v.1", "folder")},
       120,
       {{"v.1", false, false},
        {"v.1_01", true, true},
        {"v_01.1", true, true},
        {"v.1_02", true, true}}},
  };
  for (auto& c : cases) {
    dedupe_suggested_names(c.items, c.max_length);
    expect_final(c.items, c.want, c.label);
  }
}

// The counter is padded to two digits and grows past them: the 100th clash becomes "x_100.txt".
// Item 0 is unchanged, so it keeps "x.txt".
TEST(DedupeTest, HundredClashingNames) {
  std::vector<ScanItem> items;
  items.push_back(named("/r", "x.txt", "x.txt"));
  for (int i = 1; i <= 100; ++i)
    items.push_back(
        named("/r", "x" + std::string(static_cast<std::size_t>(i), ' ') + ".txt", "x.txt"));
  dedupe_suggested_names(items, 120);
  EXPECT_EQ(items[0].suggestedName, "x.txt");
  EXPECT_FALSE(items[0].changed);
  for (int i = 1; i <= 100; ++i) {
    std::string n = std::to_string(i);
    if (n.size() < 2) n = "0" + n;
    EXPECT_EQ(items[static_cast<std::size_t>(i)].suggestedName, "x_" + n + ".txt") << i;
    EXPECT_TRUE(items[static_cast<std::size_t>(i)].dedupeNumbered);
  }
}

// The counter's third digit leaves one character less for the stem.
TEST(DedupeTest, StemCutFurtherForALongerCounter) {
  // Every item here is changed, so item 0 claims "abcdefgh.txt" in walk order and the other 100
  // are numbered.
  std::vector<ScanItem> items;
  for (int i = 0; i <= 100; ++i)
    items.push_back(named("/r",
                          "abcdefgh" + std::string(static_cast<std::size_t>(i + 1), ' ') + ".txt",
                          "abcdefgh.txt"));
  dedupe_suggested_names(items, 12);
  EXPECT_EQ(items[0].suggestedName, "abcdefgh.txt");
  EXPECT_EQ(items[1].suggestedName, "abcde_01.txt");
  EXPECT_EQ(items[99].suggestedName, "abcde_99.txt");
  // 4 stem characters + "_100" + ".txt" = 12, where "_99" left room for 5.
  EXPECT_EQ(items[100].suggestedName, "abcd_100.txt");
}

// Each component that is a scanned entry takes that entry's proposed name, and a folder that is no
// item keeps its own. pathChanged is true for an unchanged file under a renamed folder, because
// its full path still differs.
TEST(RelativePathsTest, ProposedPathsThroughRenamedFolders) {
  // The name is the part after the last '/' of rel, and sourcePath places relativePath under /r.
  auto item = [](std::string rel, std::string suggested, std::string type) {
    ScanItem i;
    i.type = *entry_kind_from_text(type);
    i.name = rel.substr(rel.rfind('/') + 1);
    i.relativePath = os_rel(rel);
    i.sourcePath = fs::join_text(os_path("/r"), i.relativePath);
    i.suggestedName = std::move(suggested);
    return i;
  };
  struct Case {
    const char* label;
    std::vector<ScanItem> items;
    std::vector<std::pair<std::string, bool>> want;  // suggestedRelativePath, pathChanged
  } cases[] = {
      {"a renamed folder and its file",
       {item("Mis Fotos", "Mis_Fotos", "folder"),
        item("Mis Fotos/Viaje 1.jpg", "Viaje_1.jpg", "file")},
       {{"Mis_Fotos", true}, {"Mis_Fotos/Viaje_1.jpg", true}}},
      {"a folder that is no item keeps its name",
       {item("Mis Fotos/Viaje 1.jpg", "Viaje_1.jpg", "file")},
       {{"Mis Fotos/Viaje_1.jpg", true}}},
      {"an unchanged file under a renamed folder",
       {item("Mis Fotos", "Mis_Fotos", "folder"), item("Mis Fotos/foto.jpg", "foto.jpg", "file")},
       {{"Mis_Fotos", true}, {"Mis_Fotos/foto.jpg", true}}},
      {"nothing renamed",
       {item("a", "a", "folder"), item("a/b", "b", "folder"), item("a/b/c.txt", "c.txt", "file")},
       {{"a", false}, {"a/b", false}, {"a/b/c.txt", false}}},
      {"three levels, the middle one no item",
       {item("A B", "A_B", "folder"), item("A B/C D/e f", "e_f", "file")},
       {{"A_B", true}, {"A_B/C D/e_f", true}}},
  };
  for (auto& c : cases) {
    rebuild_relative_paths(os_path("/r"), c.items);
    ASSERT_EQ(c.items.size(), c.want.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(c.items[i].suggestedRelativePath, os_rel(c.want[i].first)) << c.label << " " << i;
      EXPECT_EQ(c.items[i].pathChanged, c.want[i].second) << c.label << " " << i;
    }
  }
}

// changeCount counts items 0, 1 and 3. blockedCount needs both changed and a warning, which only
// item 1 has. noticeCount counts lengthTrimmed or dedupeNumbered once per item, so items 2 and 3
// make 2. Item 4 counts only toward the total.
TEST(AssembleTest, FourCounts) {
  std::vector<ScanItem> items(5);
  items[0].changed = true;                                 // changed
  items[1].changed = true, items[1].warnings = {"w"};      // changed and blocked
  items[2].lengthTrimmed = true;                           // notice, unchanged
  items[3].changed = true, items[3].lengthTrimmed = true;  // changed, one notice
  items[3].dedupeNumbered = true;
  // items is passed by value, so this call copies the vector.
  const ScanResult r = assemble_scan_result("/r", Options{}, items);
  EXPECT_EQ(r.total, 5u);
  EXPECT_EQ(r.changeCount, 3u);
  EXPECT_EQ(r.blockedCount, 1u);
  EXPECT_EQ(r.noticeCount, 2u);
  EXPECT_EQ(r.root, "/r");
}

}  // namespace
}  // namespace clarimo
