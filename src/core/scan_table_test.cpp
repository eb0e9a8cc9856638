/*
 * Holds the compact scan table to the record model, which states each rule one record at a time.
 * An awkward tree is built on disk, with byte names where the system has them and UTF-16 names
 * where it does not, and scanned under every mix of four options. Both the table's own writer and
 * its conversion to records must write the model's reply text. Rule tables for clash numbering and
 * relative paths go through TableBuilder and run twice, once on the shipped stages and once on the
 * model, against one set of expected results. A last test sets flags by hand and checks
 * count_items.
 */
#include "core/scan_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "core/scan.hpp"
#include "testing/core/scan_model.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/core/scan_table_builder.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
using testing::os_path;
using testing::os_rel;
using testing::page_options;
using testing::ScopedTempDir;
using testing::write_file;

// A tree with what the compact scan takes shortcuts around: names that are
// not UTF-8 and whose texts coincide with each other and with a literal
// U+FFFD, texts JSON escapes, links that hold targets or dangle, entries left
// out that hold targets, folders equal but for case, clashing proposals.
// The same on Windows with what its names allow: a literal U+FFFD and
// characters outside the BMP; names with lone surrogates (which
// std::filesystem cannot convert), names that differ in case only, the
// characters Windows refuses in names, and links (which mingw-w64's
// std::filesystem cannot make) are left out.
void build_awkward_utf16_tree(const sfs::path& root) {
  // A literal U+FFFD inside names, so its text passes through every stage beside ordinary names.
  const std::wstring replacement = L"\xFFFD";
  // The second name ends in one character outside the BMP, held as a surrogate pair of two UTF-16
  // units.
  for (std::wstring name : {L"caf" + replacement + L" 1.txt", std::wstring(L"x\xD83D\xDE00")})
    write_file(root / name);
  // Two folders, each holding a clash of "a b.txt" with "a_b.txt" and a subfolder whose own name
  // proposes a change.
  for (std::wstring folder : {std::wstring(L"d\xE9"), L"d" + replacement}) {
    write_file(root / folder / "a b.txt");
    write_file(root / folder / "a_b.txt");
    write_file(root / folder / "Sub Dir" / "f f.txt");
  }
  // A folder and a file whose names differ only in their last character.
  write_file(root / L"k\xE9" / "in side.txt");
  write_file(root / (L"k" + replacement));
  // With ignoreHiddenSystem, "Thumbs.db" is left out of the scan yet still holds the name that
  // "Thumbs .db" proposes.
  write_file(root / "Thumbs.db");
  write_file(root / "Thumbs .db");
  // A folder beside a file whose name differs from it by one leading space.
  sfs::create_directory(root / ".hidden_dir");
  write_file(root / " .hidden_dir");
  // With filesOnly the folder "a_c" is no item, yet it holds the target of the file "a c".
  sfs::create_directory(root / "a_c");
  write_file(root / "a c");
  // Clashing proposals in one folder: a changed name against an unchanged one, names equal but for
  // case or a space before the extension, CJK names, and names equal under Unicode lower case.
  for (const char* name : {"Foto 1.jpg", "Foto_1.jpg", "x.txt", "X .txt", "写真.jpg", "写真二.jpg",
                           "ÁRBOL", "árbol x", "FOTO.JPG"})
    write_file(root / "clash" / testing::u8path(name));
  // A renamed folder with a renamed file inside, for the proposed relative paths.
  write_file(root / "Mis Fotos" / "Viaje 1.jpg");
}

void build_awkward_tree(const sfs::path& root) {
  // Where names are not byte strings, the UTF-16 tree takes this tree's place.
  if (testing::why_names_are_not_bytes()) return build_awkward_utf16_tree(root);
  // U+FFFD written out in UTF-8, so a literal replacement character sits among names whose invalid
  // bytes are shown as that same character.
  const std::string replacement = "\xEF\xBF\xBD";
  // Two names that are not UTF-8 and one with a literal U+FFFD. All three come out as one text,
  // which forces the table onto its lossy_names road. "x" followed by a lone invalid byte adds a
  // fourth name of that kind.
  for (std::string name : {std::string("caf\xE9 1.txt"), std::string("caf\xE8 1.txt"),
                           "caf" + replacement + " 1.txt", std::string("x\xFF")})
    write_file(root / name);
  // Three folders whose texts coincide. Each holds a clash and a subfolder, so entries in
  // different native folders share one path text.
  for (std::string folder : {std::string("d\xE9"), std::string("d\xE8"), "d" + replacement}) {
    write_file(root / folder / "a b.txt");
    write_file(root / folder / "a_b.txt");
    write_file(root / folder / "Sub Dir" / "f f.txt");
  }
  // A folder and a file whose texts coincide: with filesOnly the folder is
  // no item, and its path text is the file's.
  write_file(root / "k\xE9" / "in side.txt");
  write_file(root / ("k" + replacement));
  // Names holding a tab, a quote, a backslash and a control character, all of which JSON escapes,
  // so escape_free must be false for them.
  for (const char* name : {"tab\tname.txt", "quo\"te.txt", "back\\slash.txt", "ctl\x01.txt"})
    write_file(root / name);
  // A folder whose name JSON escapes. Its path text is joined into the paths of everything below
  // it.
  write_file(root / "Fol\"der" / "in side.txt");

  // A link that leads to a file and holds the name "Thumbs .db" proposes. A dangling link holds
  // the name "desktop .ini" proposes. Only the first should raise the warning.
  write_file(root / "real.txt");
  sfs::create_symlink("real.txt", root / "Thumbs.db");
  write_file(root / "Thumbs .db");
  sfs::create_symlink("missing", root / "desktop.ini");
  write_file(root / "desktop .ini");
  // A link to a folder takes the name that "ld x" proposes.
  write_file(root / "Real Dir" / "x y");
  sfs::create_directory_symlink("Real Dir", root / "ld_x");
  write_file(root / "ld x");
  sfs::create_directory(root / ".hidden_dir");
  write_file(root / " .hidden_dir");
  sfs::create_directory(root / "a_c");
  write_file(root / "a c");

  // Folders "A" and "a" form one clash group, since folders are grouped by the lower case of their
  // path. Each holds a file that proposes "x.txt".
  write_file(root / "Case" / "A" / "x .txt");
  write_file(root / "Case" / "a" / "x.txt");
  for (const char* name : {"Foto 1.jpg", "Foto_1.jpg", "x.txt", "X .txt", "x .txt", "写真.jpg",
                           "写真二.jpg", "ÁRBOL", "árbol x", "FOTO.JPG"})
    write_file(root / "clash" / name);
  write_file(root / "Mis Fotos" / "Viaje 1.jpg");
}

// The model states each rule on records, one record at a time; the table
// takes shortcuts (runs of one folder, the listing's exact names, path texts
// only where names are lossy) that this tree walks into.
TEST(ScanTableTest, SameResultAsTheModelOnRecordsForEveryOptionMix) {
  ScopedTempDir dir;
  build_awkward_tree(dir.path());
  // The four bits of `mix` turn on one option each: 1 ignoreHiddenSystem, 2 filesOnly, 4
  // ignoreSubfolders, 8 hidePaths. For example, mix 6 scans with filesOnly and ignoreSubfolders.
  for (int mix = 0; mix < 16; ++mix) {
    Options options = page_options();
    options.ignoreHiddenSystem = mix & 1;
    options.filesOnly = mix & 2;
    options.ignoreSubfolders = mix & 4;
    options.hidePaths = mix & 8;
    Result<ScanTable> table = scan_folder_table(Env::system(), dir.str(), options);
    ASSERT_TRUE(table.ok()) << table.error();
    Result<ScanResult> model = testing::model_scan(dir.str(), options);
    ASSERT_TRUE(model.ok()) << model.error();
    // One model text is the reference for two checks. to_scan_result tests what the table holds,
    // and write_scan_table tests the writer that builds the reply straight from the table.
    const std::string by_records = testing::write_scan_result(*model);
    EXPECT_EQ(testing::write_scan_result(testing::to_scan_result(*table)), by_records)
        << "mix " << mix;
    EXPECT_EQ(write_scan_table(*table), by_records) << "mix " << mix;
  }
}

// Every item's native path must reach an existing entry, including names that are not UTF-8 and
// dangling links, which only symlink_status finds.
TEST(ScanTableTest, NativePathsReachEveryEntry) {
  ScopedTempDir dir;
  build_awkward_tree(dir.path());
  Result<ScanTable> table = scan_folder_table(Env::system(), dir.str(), page_options());
  ASSERT_TRUE(table.ok()) << table.error();
  const std::vector<fs::NativePath> paths = testing::native_paths(*table);
  ASSERT_EQ(paths.size(), table->items.size());
  for (const fs::NativePath& path : paths) {
    std::error_code ec;
    // std::filesystem does not read Windows' extended-length paths: the
    // platform layer's own test stands beside it.
    EXPECT_TRUE(fs::exists(path) || sfs::exists(sfs::symlink_status(path, ec)))
        << fs::to_utf8(path);
  }
}

// An item as the naming pass leaves it, in `folder` ("/r" or a folder
// below it, written with "/"), for TableBuilder.
struct Named {
  std::string folder;
  std::string name;
  std::string suggested;
  EntryKind kind;
};
// The type text is passed through entry_kind_from_text and dereferenced, so it must be a text that
// function knows. It defaults to "file".
Named named(std::string folder, std::string name, std::string suggested,
            std::string type = "file") {
  return {std::move(folder), std::move(name), std::move(suggested), *entry_kind_from_text(type)};
}

// The items of a built table as records, as the model's naming pass leaves
// them.
std::vector<ScanItem> named_records(const ScanTable& table) {
  std::vector<ScanItem> records;
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    // Each record starts as the walk left it. It then takes the table's suggestion and changed
    // flag, the input the model's dedupe expects.
    ScanItem record = testing::walked_item(table, i);
    record.suggestedName = std::string(table.items[i].suggested);
    // The target stays in the item's present folder: the folder's full path text joined with the
    // suggestion.
    record.targetPath =
        fs::join_text(table.folders[table.items[i].folder].path, record.suggestedName);
    record.changed = table.items[i].changed;
    records.push_back(std::move(record));
  }
  return records;
}

// Which implementation a rule table runs on: the shipped table stages, or
// the model on records that the table is held to.
enum class Road { kShipped, kModel };
// Every rule table loops over both roads, so the shipped stages and the model must agree on every
// case.
constexpr Road kRoads[] = {Road::kShipped, Road::kModel};
const char* road_name(Road road) { return road == Road::kShipped ? "shipped" : "model"; }

// The items in a table of root "/r", numbered, read as the reply holds them.
std::vector<ScanItem> numbered(const std::vector<Named>& items, std::uint32_t max_length,
                               Road road) {
  testing::TableBuilder builder(os_path("/r"));
  for (const Named& item : items) {
    // Drops the leading "/r/" from a folder below the root: "/r/A" gives the prefix "A/", and "/r"
    // itself gives "".
    const std::string below = item.folder.size() > 2 ? item.folder.substr(3) + "/" : "";
    builder.add(os_rel(below + item.name), item.suggested, item.kind);
  }
  ScanTable& table = builder.table();
  // On the model road the numbering runs over the records and returns them directly.
  if (road == Road::kModel) {
    std::vector<ScanItem> records = named_records(table);
    testing::dedupe_suggested_names(records, max_length);
    return records;
  }
  // The shipped road runs the stages that follow propose_names, in scan_folder's order.
  // number_clashes reads maxLength from the table's options.
  table.options.maxLength = max_length;
  number_clashes(table);
  propose_paths(table);
  count_items(table);
  return testing::to_scan_result(table).items;
}

struct Final {
  std::string name;
  bool changed;
  bool numbered;
};

void expect_final(const std::vector<ScanItem>& items, const std::vector<Final>& want,
                  const std::string& label) {
  ASSERT_EQ(items.size(), want.size()) << label;
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].suggestedName, want[i].name) << label << " item " << i;
    EXPECT_EQ(items[i].changed, want[i].changed) << label << " item " << i;
    EXPECT_EQ(items[i].dedupeNumbered, want[i].numbered) << label << " item " << i;
    // The source path up to and including its last separator: the folder in which the target must
    // stay.
    const std::string folder =
        items[i].sourcePath.substr(0, items[i].sourcePath.rfind(fs::kSeparatorText) + 1);
    EXPECT_EQ(items[i].targetPath, folder + items[i].suggestedName) << label << " item " << i;
  }
}

TEST(DedupeTest, ClashNumbering) {
  // Rules the cases pin down. An unchanged name keeps its name against changed ones. Changed ones
  // take counters in walk order, padded to two digits. A numbered name must fit maxLength: with
  // 12, "_01" and ".txt" leave five characters of stem, giving "abcde_01.txt". When nothing fits,
  // one stem character still stays, as in "a_01.verylongext".
  struct Case {
    const char* label;
    std::vector<Named> items;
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
  // The label carries the road, so a failure shows which implementation parted from the table of
  // expected names.
  for (const Road road : kRoads)
    for (auto& c : cases)
      expect_final(numbered(c.items, c.max_length, road), c.want,
                   std::string(c.label) + " (" + road_name(road) + ")");
}

// "x.txt" is unchanged and keeps its name. Each of the hundred names puts i spaces before ".txt"
// and proposes "x.txt". They are numbered 01 to 100 in walk order, and padding to two digits
// leaves "100" as it is.
TEST(DedupeTest, HundredClashingNames) {
  std::vector<Named> sent;
  sent.push_back(named("/r", "x.txt", "x.txt"));
  for (int i = 1; i <= 100; ++i)
    sent.push_back(
        named("/r", "x" + std::string(static_cast<std::size_t>(i), ' ') + ".txt", "x.txt"));
  for (const Road road : kRoads) {
    const std::vector<ScanItem> items = numbered(sent, 120, road);
    EXPECT_EQ(items[0].suggestedName, "x.txt") << road_name(road);
    EXPECT_FALSE(items[0].changed) << road_name(road);
    for (int i = 1; i <= 100; ++i) {
      std::string n = std::to_string(i);
      if (n.size() < 2) n = "0" + n;
      EXPECT_EQ(items[static_cast<std::size_t>(i)].suggestedName, "x_" + n + ".txt")
          << i << " " << road_name(road);
      EXPECT_TRUE(items[static_cast<std::size_t>(i)].dedupeNumbered) << i << " " << road_name(road);
    }
  }
}

// The counter's third digit leaves one character less for the stem.
TEST(DedupeTest, StemCutFurtherForALongerCounter) {
  // 101 names, each with i + 1 spaces before ".txt", all proposing "abcdefgh.txt". The first keeps
  // the proposal, since it fits exactly 12 characters. Counters of two digits leave a
  // five-character stem (5 + 3 + 4 = 12), and "_100" leaves four.
  std::vector<Named> sent;
  for (int i = 0; i <= 100; ++i)
    sent.push_back(named("/r",
                         "abcdefgh" + std::string(static_cast<std::size_t>(i + 1), ' ') + ".txt",
                         "abcdefgh.txt"));
  for (const Road road : kRoads) {
    const std::vector<ScanItem> items = numbered(sent, 12, road);
    EXPECT_EQ(items[0].suggestedName, "abcdefgh.txt") << road_name(road);
    EXPECT_EQ(items[1].suggestedName, "abcde_01.txt") << road_name(road);
    EXPECT_EQ(items[99].suggestedName, "abcde_99.txt") << road_name(road);
    EXPECT_EQ(items[100].suggestedName, "abcd_100.txt") << road_name(road);
  }
}

// A proposed relative path joins each folder's proposed path with the item's suggestion. A folder
// that is no item keeps its own name. pathChanged is set when the joined text differs from the
// present relative path, even for an unchanged name.
TEST(RelativePathsTest, ProposedPathsThroughRenamedFolders) {
  struct Sent {
    std::string rel;
    std::string suggested;
    std::string type;
  };
  auto item = [](std::string rel, std::string suggested, std::string type) {
    return Sent{std::move(rel), std::move(suggested), std::move(type)};
  };
  struct Case {
    const char* label;
    std::vector<Sent> items;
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
  for (const Road road : kRoads) {
    for (auto& c : cases) {
      testing::TableBuilder builder(os_path("/r"));
      for (const Sent& sent : c.items)
        builder.add(os_rel(sent.rel), sent.suggested, *entry_kind_from_text(sent.type));
      std::vector<ScanItem> items;
      // The model rebuilds the paths from records. The shipped road needs only propose_paths,
      // since these cases number nothing.
      if (road == Road::kModel) {
        items = named_records(builder.table());
        testing::rebuild_relative_paths(os_path("/r"), items);
      } else {
        propose_paths(builder.table());
        items = testing::to_scan_result(builder.table()).items;
      }
      const std::string label = std::string(c.label) + " (" + road_name(road) + ") ";
      ASSERT_EQ(items.size(), c.want.size()) << label;
      for (std::size_t i = 0; i < items.size(); ++i) {
        // Expected paths are written with "/" and passed through os_rel, as the reply's relative
        // paths are.
        EXPECT_EQ(items[i].suggestedRelativePath, os_rel(c.want[i].first)) << label << i;
        EXPECT_EQ(items[i].pathChanged, c.want[i].second) << label << i;
      }
    }
  }
}

TEST(AssembleTest, FourCounts) {
  ScanTable table;
  table.items.resize(5);
  // 0 changed; 1 changed and blocked; 2 a notice, unchanged; 3 changed with
  // two reasons for one notice; 4 a taken target on an unchanged item, which
  // blocks nothing.
  table.items[0].changed = true;
  table.items[1].changed = true, table.items[1].target_taken = true;
  table.items[2].length_trimmed = true;
  table.items[3].changed = true, table.items[3].length_trimmed = true;
  table.items[3].dedupe_numbered = true;
  table.items[4].target_taken = true;
  table.blocked_count = 9;  // counted afresh
  // Changes are items with `changed` set (0, 1, 3). Blocked are changed items with target_taken
  // (only 1). Notices are items that are cut or numbered, counted once each (2, 3). The preset 9
  // must be replaced, not added to.
  count_items(table);
  EXPECT_EQ(table.change_count, 3u);
  EXPECT_EQ(table.blocked_count, 1u);
  EXPECT_EQ(table.notice_count, 2u);
}

}  // namespace
}  // namespace clarimo
