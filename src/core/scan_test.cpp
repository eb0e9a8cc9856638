/*
 * Scans real temporary folders through scan_records and checks the reply end to end. The tests
 * cover how root texts reach the canonical folder, the errors for a file or an unlistable folder,
 * and the normalised options. They also cover the items' paths, suggestions, numbering, warnings
 * and counts. Each test writes into the fixture's own ScopedTempDir, then scans with page_options
 * or a copy changed for the case. Tests that need links, byte names or binding permissions are
 * skipped where the system lacks them.
 */
#include "core/scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/options_decoder.hpp"
#include "core/scan_inputs.hpp"
#include "platform/text.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
using testing::os_rel;
using testing::page_options;
using testing::ScopedTempDir;
using testing::write_file;

class ScanTest : public ::testing::Test {
 protected:
  // A failed scan is recorded with EXPECT and gives an empty ScanResult, so the test's later
  // checks fail on their own rather than crashing.
  ScanResult scan(const Options& options = page_options()) {
    Result<ScanResult> r = testing::scan_records(dir_.str(), options);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? *r : ScanResult{};
  }
  // Returns the first item with that name. With none it records a failure and returns a static
  // empty item, so the caller's later reads stay valid.
  static const ScanItem& by_name(const ScanResult& r, const std::string& name) {
    for (const ScanItem& item : r.items)
      if (item.name == name) return item;
    static const ScanItem none;
    ADD_FAILURE() << "no item named " << name;
    return none;
  }
  ScopedTempDir dir_;
};

TEST_F(ScanTest, RootFormsReachTheCanonicalFolder) {
  if (const auto why = testing::why_links_are_not_listed_as_links()) GTEST_SKIP() << *why;
  // Beyond spaces and an accented name, the folder holds a lone "%" and "%zz", which are no valid
  // escapes, so the URL forms must keep them literally.
  const sfs::path folder = dir_.path() / "Mis fotos" / testing::u8path("Café") / "100%" / "a%zz";
  sfs::create_directories(folder);
  // A link to "Mis fotos": roots through the link, with or without "..", must come back as the
  // linked folder's own path.
  sfs::create_directory_symlink(dir_.path() / "Mis fotos", dir_.path() / "link");
  const std::string base = dir_.str();
  struct Case {
    std::string sent;
    std::string root;
  } cases[] = {
      {"  " + base + os_rel("/Mis fotos\t\n"), base + os_rel("/Mis fotos")},
      {"file://" + base + os_rel("/Mis%20fotos"), base + os_rel("/Mis fotos")},
      {"file://" + base + os_rel("/Mis%20fotos/Caf%C3%A9"), base + os_rel("/Mis fotos/Café")},
      {"file://" + base + os_rel("/Mis fotos/Café"), base + os_rel("/Mis fotos/Café")},
      {"file://" + base + os_rel("/Mis%20fotos/Caf%C3%A9/100%"),
       base + os_rel("/Mis fotos/Café/100%")},
      {"file://" + base + os_rel("/Mis%20fotos/Caf%C3%A9/100%/a%zz"), folder.string()},
      {base + os_rel("/link/"), base + os_rel("/Mis fotos")},
      {base + os_rel("/link/Café/../Café"), base + os_rel("/Mis fotos/Café")},
  };
  for (const auto& c : cases) {
    Result<ScanResult> r = testing::scan_records(c.sent, page_options());
    ASSERT_TRUE(r.ok()) << c.sent << ": " << r.error();
    EXPECT_EQ(r->root, c.root) << c.sent;
  }
}

TEST_F(ScanTest, PathOfAFileIsNotAFolder) {
  write_file(dir_.path() / "f.txt");
  Result<ScanResult> r = testing::scan_records(dir_.str() + os_rel("/f.txt"), page_options());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kNotAFolderMessage);
}

// The root comes back as the temporary folder's text, and every count is zero.
TEST_F(ScanTest, EmptyFolderHasNoItemsAndZeroCounts) {
  const ScanResult r = scan();
  EXPECT_EQ(r.root, dir_.str());
  EXPECT_TRUE(r.items.empty());
  EXPECT_EQ(r.total + r.changeCount + r.blockedCount + r.noticeCount, 0u);
}

TEST_F(ScanTest, ResultCarriesTheNormalisedOptions) {
  // As the command's argument decodes: the modes and the padding as texts.
  const Result<Options> sent = read_options_argument(nlohmann::json::parse(
      R"({"caseMode":"Upper","ignoreHiddenSystem":false,"spaceMode":"underscore",)"
      R"("numberPaddingMode":"manual","numberPadding":"+4","maxLength":500,)"
      R"("effectiveNumberPadding":9})"));
  ASSERT_TRUE(sent.ok()) << sent.error();
  const ScanResult r = scan(*sent);
  // The decoded options come back normalised. The case mode "Upper" becomes "preserve", the
  // padding "+4" reads as 4, the effectiveNumberPadding sent as 9 is reset to 4, and maxLength 500
  // is capped at 240.
  EXPECT_EQ(mode_text(r.options.caseMode), "preserve");
  EXPECT_EQ(r.options.numberPadding, 4u);
  EXPECT_EQ(r.options.effectiveNumberPadding, 4u);
  EXPECT_EQ(r.options.maxLength, 240u);
}

TEST_F(ScanTest, ItemsCarryPathsTargetsAndFlags) {
  write_file(dir_.path() / "Mis Fotos" / "Viaje 1.jpg");
  write_file(dir_.path() / "Mis Fotos" / "foto.jpg");
  const ScanResult r = scan();
  ASSERT_EQ(r.items.size(), 3u);
  const ScanItem& folder = by_name(r, "Mis Fotos");
  // The folder gets id 1: the walk lists it before its contents.
  EXPECT_EQ(folder.id, 1u);
  EXPECT_EQ(folder.type, EntryKind::kFolder);
  EXPECT_EQ(folder.suggestedName, "Mis_Fotos");
  EXPECT_EQ(folder.suggestedRelativePath, "Mis_Fotos");
  EXPECT_EQ(folder.sourcePath, dir_.str() + os_rel("/Mis Fotos"));
  EXPECT_EQ(folder.targetPath, dir_.str() + os_rel("/Mis_Fotos"));
  EXPECT_TRUE(folder.changed && folder.pathChanged);

  const ScanItem& viaje = by_name(r, "Viaje 1.jpg");
  EXPECT_EQ(viaje.relativePath, os_rel("Mis Fotos/Viaje 1.jpg"));
  EXPECT_EQ(viaje.suggestedRelativePath, os_rel("Mis_Fotos/Viaje_1.jpg"));
  // The target stays in the present folder: the folder moves after it.
  EXPECT_EQ(viaje.targetPath, dir_.str() + os_rel("/Mis Fotos/Viaje_1.jpg"));
  EXPECT_TRUE(viaje.changed && viaje.pathChanged);

  const ScanItem& foto = by_name(r, "foto.jpg");
  EXPECT_FALSE(foto.changed);
  // "foto.jpg" keeps its name but still has pathChanged set, since the folder above it is renamed.
  EXPECT_TRUE(foto.pathChanged);
  EXPECT_EQ(foto.suggestedRelativePath, os_rel("Mis_Fotos/foto.jpg"));

  Options files_only = page_options();
  files_only.filesOnly = true;
  // With filesOnly the folder is no item, so it keeps its name in the proposed paths, and the
  // unchanged "foto.jpg" no longer has pathChanged.
  const ScanResult only = scan(files_only);
  ASSERT_EQ(only.items.size(), 2u);
  EXPECT_EQ(by_name(only, "Viaje 1.jpg").suggestedRelativePath, os_rel("Mis Fotos/Viaje_1.jpg"));
  EXPECT_FALSE(by_name(only, "foto.jpg").pathChanged);
}

TEST_F(ScanTest, ClashesOnDiskAreNumberedInWalkOrder) {
  write_file(dir_.path() / "x.txt");
  for (int i = 1; i <= 100; ++i)
    write_file(dir_.path() / ("x" + std::string(static_cast<std::size_t>(i), ' ') + ".txt"));
  const ScanResult r = scan();
  ASSERT_EQ(r.items.size(), 101u);
  EXPECT_FALSE(by_name(r, "x.txt").changed);
  int next = 1;
  // Counters follow id order, that is walk order, and not the order of the names. Each target
  // stays in the root.
  for (const ScanItem& item : r.items) {  // id order
    if (item.name == "x.txt") continue;
    std::string n = std::to_string(next++);
    if (n.size() < 2) n = "0" + n;
    EXPECT_EQ(item.suggestedName, "x_" + n + ".txt") << item.id;
    EXPECT_TRUE(item.dedupeNumbered);
    EXPECT_EQ(item.targetPath, dir_.str() + os_rel("/x_") + n + ".txt");
  }
  // All hundred names are changed and numbered. Each counts as one notice, and none is blocked.
  EXPECT_EQ(r.changeCount, 100u);
  EXPECT_EQ(r.noticeCount, 100u);
  EXPECT_EQ(r.blockedCount, 0u);
}

// Thousands of names that all propose one name, as a folder of frames with
// CJK names does ("archivo" for a stem with no letter or digit left): each
// is numbered in walk order with the next number that no other entry holds.
TEST_F(ScanTest, ThousandsOfNamesProposingOneName) {
  // 2500 CJK ideographs from U+4E00 onward, alternating ".jpg" and ".JPG". Each proposes the stem
  // "archivo" with a lower-case ".jpg" and is numbered in walk order. With maxLength 12 the stem
  // shrinks as the counter grows: "archi_01.jpg", "arch_100.jpg" and "arc_1000.jpg", each 12
  // characters.
  constexpr int kFrames = 2500;
  struct Case {
    std::uint32_t max_length;
    std::vector<std::string> kept;  // names that stay and claim theirs first
    std::set<int> taken;            // the numbers those names hold
    std::string stem;               // the stem before a counter of 2, 3, 4 digits
    std::string stem100;
    std::string stem1000;
  } cases[] = {
      {120,
       {"archivo.jpg", "archivo_05.jpg", "archivo_100.jpg"},
       {5, 100},
       "archivo",
       "archivo",
       "archivo"},
      {12, {"archivo.jpg"}, {}, "archi", "arch", "arc"},
  };
  for (const auto& c : cases) {
    const sfs::path folder = dir_.path() / ("frames " + std::to_string(c.max_length));
    for (int i = 0; i < kFrames; ++i) {
      std::string name;
      text::append_utf8(name, static_cast<char32_t>(0x4E00 + i));
      write_file(folder / testing::u8path(name + (i % 2 ? ".jpg" : ".JPG")));
    }
    // The kept names stay unchanged and claim their numbers first, so in the first case the frames
    // skip 5 and 100.
    for (const std::string& kept : c.kept) write_file(folder / kept);
    // Proposes the frames' stem with an extension of its own.
    write_file(folder / testing::u8path("写真.png"));

    Options options = page_options();
    options.maxLength = c.max_length;
    Result<ScanResult> r = testing::scan_records(folder.string(), options);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->items.size(), kFrames + c.kept.size() + 1);
    int next = 1;
    int frames = 0;
    for (const ScanItem& item : r->items) {  // walk order
      if (item.name.starts_with("archivo") || item.name.ends_with(".png")) continue;
      while (c.taken.count(next)) ++next;
      std::string digits = std::to_string(next++);
      if (digits.size() < 2) digits.insert(0, "0");
      const std::string& stem = digits.size() == 2   ? c.stem
                                : digits.size() == 3 ? c.stem100
                                                     : c.stem1000;
      ASSERT_EQ(item.suggestedName, stem + "_" + digits + ".jpg") << c.max_length << " " << item.id;
      EXPECT_TRUE(item.dedupeNumbered && item.changed) << item.id;
      ++frames;
    }
    EXPECT_EQ(frames, kFrames);
    // The same stem with another extension is no clash, so the ".png" file is not numbered.
    EXPECT_EQ(by_name(*r, "写真.png").suggestedName, "archivo.png");
    for (const std::string& kept : c.kept) EXPECT_FALSE(by_name(*r, kept).changed) << kept;
  }
}

TEST_F(ScanTest, TargetHeldByAnEntryTheScanDoesNotListIsWarned) {
  // Thumbs.db is left out by ignoreHiddenSystem, yet holds the target.
  write_file(dir_.path() / "Thumbs.db", "system");
  write_file(dir_.path() / "Thumbs .db");
  // The target of a scanned item raises no warning.
  write_file(dir_.path() / "FOTO.JPG");
  write_file(dir_.path() / "a b.txt");
  write_file(dir_.path() / "a_b.txt");
  Options options = page_options();
  options.ignoreHiddenSystem = true;
  const ScanResult r = scan(options);
  ASSERT_EQ(r.items.size(), 4u);
  const ScanItem& thumbs = by_name(r, "Thumbs .db");
  EXPECT_EQ(thumbs.suggestedName, "Thumbs.db");
  EXPECT_EQ(thumbs.warnings, std::vector<std::string>{std::string(kTargetExistsWarning)});
  EXPECT_TRUE(by_name(r, "FOTO.JPG").warnings.empty());
  // "a_b.txt" is a scanned item, so "a b.txt" is numbered around it and gets no warning.
  EXPECT_EQ(by_name(r, "a b.txt").suggestedName, "a_b_01.txt");
  EXPECT_TRUE(by_name(r, "a b.txt").warnings.empty());
  // "Thumbs.db" is no item. Only the warned item is blocked, and only the numbered one gives a
  // notice.
  EXPECT_EQ(r.total, 4u);
  EXPECT_EQ(r.changeCount, 3u);
  EXPECT_EQ(r.blockedCount, 1u);
  EXPECT_EQ(r.noticeCount, 1u);
}

// The existence test follows links: a link that leads to an entry holds its
// name, a dangling one does not.
TEST_F(ScanTest, TargetHeldByALinkCountsWhereTheLinkLeads) {
  if (const auto why = testing::why_links_are_not_listed_as_links()) GTEST_SKIP() << *why;
  write_file(dir_.path() / "real.txt");
  sfs::create_symlink("real.txt", dir_.path() / "Thumbs.db");
  write_file(dir_.path() / "Thumbs .db");
  sfs::create_symlink("missing", dir_.path() / "desktop.ini");
  write_file(dir_.path() / "desktop .ini");
  Options options = page_options();
  options.ignoreHiddenSystem = true;
  const ScanResult r = scan(options);
  EXPECT_EQ(by_name(r, "Thumbs .db").warnings,
            std::vector<std::string>{std::string(kTargetExistsWarning)});
  EXPECT_TRUE(by_name(r, "desktop .ini").warnings.empty());
  EXPECT_EQ(r.blockedCount, 1u);
}

// Like "Thumbs.db", a folder left out by filesOnly still holds the target of "a b", which warns
// and blocks that item.
TEST_F(ScanTest, FolderLeftOutByFilesOnlyHoldsTheTarget) {
  sfs::create_directory(dir_.path() / "a_b");
  write_file(dir_.path() / "a b");
  Options options = page_options();
  options.filesOnly = true;
  const ScanResult r = scan(options);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].warnings.size(), 1u);
  EXPECT_EQ(r.blockedCount, 1u);
  // Without filesOnly the folder is an item: no warning.
  const ScanResult all = scan();
  EXPECT_EQ(all.blockedCount, 0u);
}

// An item that is both cut to length and numbered is one notice, not two.
TEST_F(ScanTest, LengthCutAndNumberingCountOnce) {
  write_file(dir_.path() / "abcdefgh .txt");
  write_file(dir_.path() / "abcdefgh.TXT");
  // Both cut to the same name, so that the later one is numbered as well.
  write_file(dir_.path() / "Presentacion del proyecto final.pptx");
  write_file(dir_.path() / "Presentacion del proyecto inicial.pptx");
  Options options = page_options();
  options.maxLength = 12;
  const ScanResult r = scan(options);
  std::vector<std::string> short_names;
  std::vector<std::string> long_names;
  int cut_and_numbered = 0;
  for (const ScanItem& item : r.items) {
    (item.name.starts_with("abc") ? short_names : long_names).push_back(item.suggestedName);
    if (item.lengthTrimmed && item.dedupeNumbered) ++cut_and_numbered;
  }
  // With maxLength 12, "Present.pptx" is 7 + 5 characters and "Pres_01.pptx" is 4 + 3 + 5.
  // Shortening "abcde_01.txt"'s stem for the counter does not set lengthTrimmed, so only
  // "Pres_01.pptx" is both cut and numbered. The three notices are "abcde_01.txt", "Present.pptx"
  // and "Pres_01.pptx".
  EXPECT_EQ(short_names, (std::vector<std::string>{"abcdefgh.txt", "abcde_01.txt"}));
  EXPECT_EQ(long_names, (std::vector<std::string>{"Present.pptx", "Pres_01.pptx"}));
  EXPECT_EQ(cut_and_numbered, 1);
  EXPECT_EQ(r.noticeCount, 3u);
}

TEST_F(ScanTest, NameThatIsNotUtf8ShowsTheReplacementCharacter) {
  if (const auto why = testing::why_names_are_not_bytes()) GTEST_SKIP() << *why;
  write_file(dir_.path() / std::string("caf\xE9 1.txt"));
  const ScanResult r = scan();
  ASSERT_EQ(r.items.size(), 1u);
  // A name that is not UTF-8 shows U+FFFD in its name and in its source path text.
  EXPECT_EQ(r.items[0].name, "caf\uFFFD 1.txt");
  EXPECT_EQ(r.items[0].sourcePath, dir_.str() + os_rel("/caf\uFFFD 1.txt"));
}

TEST_F(ScanTest, UnlistableSubfolderFailsTheScan) {
  // Where the temporary folder reports no permissions at all, removing them proves nothing.
  if (sfs::status(dir_.path()).permissions() == sfs::perms::none) GTEST_SKIP();
  sfs::create_directory(dir_.path() / "closed");
  sfs::permissions(dir_.path() / "closed", sfs::perms::none);
  Result<ScanResult> r = testing::scan_records(dir_.str(), page_options());
  // Permissions are restored before any assertion, so the temporary folder can still be removed
  // when a check fails.
  sfs::permissions(dir_.path() / "closed", sfs::perms::owner_all);
  // The superuser lists any folder.
  if (r.ok()) GTEST_SKIP() << "permissions do not bind this user";
  // The scan as a whole fails, carrying the system's error text.
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace clarimo
