#include "core/scan_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/json_writer.hpp"
#include "core/scan.hpp"
#include "core/scan_stages.hpp"
#include "core/walk.hpp"
#include "testing/core/test_support.hpp"
#include "testing/platform/result_testing.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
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
  const std::wstring replacement = L"\xFFFD";
  for (std::wstring name : {L"caf" + replacement + L" 1.txt", std::wstring(L"x\xD83D\xDE00")})
    write_file(root / name);
  for (std::wstring folder : {std::wstring(L"d\xE9"), L"d" + replacement}) {
    write_file(root / folder / "a b.txt");
    write_file(root / folder / "a_b.txt");
    write_file(root / folder / "Sub Dir" / "f f.txt");
  }
  write_file(root / L"k\xE9" / "in side.txt");
  write_file(root / (L"k" + replacement));
  write_file(root / "Thumbs.db");
  write_file(root / "Thumbs .db");
  sfs::create_directory(root / ".hidden_dir");
  write_file(root / " .hidden_dir");
  sfs::create_directory(root / "a_c");
  write_file(root / "a c");
  for (const char* name : {"Foto 1.jpg", "Foto_1.jpg", "x.txt", "X .txt", "写真.jpg", "写真二.jpg",
                           "ÁRBOL", "árbol x", "FOTO.JPG"})
    write_file(root / "clash" / testing::u8path(name));
  write_file(root / "Mis Fotos" / "Viaje 1.jpg");
}

void build_awkward_tree(const sfs::path& root) {
  if (testing::why_names_are_not_bytes()) return build_awkward_utf16_tree(root);
  const std::string replacement = "\xEF\xBF\xBD";
  for (std::string name : {std::string("caf\xE9 1.txt"), std::string("caf\xE8 1.txt"),
                           "caf" + replacement + " 1.txt", std::string("x\xFF")})
    write_file(root / name);
  for (std::string folder : {std::string("d\xE9"), std::string("d\xE8"), "d" + replacement}) {
    write_file(root / folder / "a b.txt");
    write_file(root / folder / "a_b.txt");
    write_file(root / folder / "Sub Dir" / "f f.txt");
  }
  // A folder and a file whose texts coincide: with filesOnly the folder is
  // no item, and its path text is the file's.
  write_file(root / "k\xE9" / "in side.txt");
  write_file(root / ("k" + replacement));
  for (const char* name : {"tab\tname.txt", "quo\"te.txt", "back\\slash.txt", "ctl\x01.txt"})
    write_file(root / name);
  write_file(root / "Fol\"der" / "in side.txt");

  write_file(root / "real.txt");
  sfs::create_symlink("real.txt", root / "Thumbs.db");
  write_file(root / "Thumbs .db");
  sfs::create_symlink("missing", root / "desktop.ini");
  write_file(root / "desktop .ini");
  write_file(root / "Real Dir" / "x y");
  sfs::create_directory_symlink("Real Dir", root / "ld_x");
  write_file(root / "ld x");
  sfs::create_directory(root / ".hidden_dir");
  write_file(root / " .hidden_dir");
  sfs::create_directory(root / "a_c");
  write_file(root / "a c");

  write_file(root / "Case" / "A" / "x .txt");
  write_file(root / "Case" / "a" / "x.txt");
  for (const char* name : {"Foto 1.jpg", "Foto_1.jpg", "x.txt", "X .txt", "x .txt", "写真.jpg",
                           "写真二.jpg", "ÁRBOL", "árbol x", "FOTO.JPG"})
    write_file(root / "clash" / name);
  write_file(root / "Mis Fotos" / "Viaje 1.jpg");
}

// The stages on ScanItem records, one by one, as the rules state them.
ScanResult scan_by_records(const std::string& root, const Options& options) {
  Result<ScanRoot> resolved = resolve_scan_root(root);
  EXPECT_TRUE(resolved.ok());
  const Options normalized = normalize_options(options);
  WalkOutput walked;
  EXPECT_EQ(failure_of(walk_folder(resolved->native, normalized, walked)), std::nullopt);
  naming_pass(walked.items, normalized);
  dedupe_suggested_names(walked.items, normalized.maxLength);
  rebuild_relative_paths(resolved->text, walked.items);
  mark_existing_targets(walked.items, walked.native_paths);
  return assemble_scan_result(resolved->text, normalized, std::move(walked.items));
}

TEST(ScanTableTest, SameResultAsTheStagesOnRecordsForEveryOptionMix) {
  ScopedTempDir dir;
  build_awkward_tree(dir.path());
  for (int mix = 0; mix < 16; ++mix) {
    Options options = page_options();
    options.ignoreHiddenSystem = mix & 1;
    options.filesOnly = mix & 2;
    options.ignoreSubfolders = mix & 4;
    options.hidePaths = mix & 8;
    Result<ScanTable> table = scan_folder_table(dir.str(), options);
    ASSERT_TRUE(table.ok()) << table.error();
    const std::string by_records = write_scan_result(scan_by_records(dir.str(), options));
    EXPECT_EQ(write_scan_result(to_scan_result(*table)), by_records) << "mix " << mix;
    EXPECT_EQ(write_scan_table(*table), by_records) << "mix " << mix;
  }
}

TEST(ScanTableTest, NativePathsReachEveryEntry) {
  ScopedTempDir dir;
  build_awkward_tree(dir.path());
  Result<ScanTable> table = scan_folder_table(dir.str(), page_options());
  ASSERT_TRUE(table.ok()) << table.error();
  const std::vector<fs::NativePath> paths = native_paths(*table);
  ASSERT_EQ(paths.size(), table->items.size());
  for (const fs::NativePath& path : paths) {
    std::error_code ec;
    // std::filesystem does not read Windows' extended-length paths: the
    // platform layer's own test stands beside it.
    EXPECT_TRUE(fs::exists(path) || sfs::exists(sfs::symlink_status(path, ec)))
        << fs::to_utf8(path);
  }
}

}  // namespace
}  // namespace clarimo
