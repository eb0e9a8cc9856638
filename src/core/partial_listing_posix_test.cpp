// A listing that the system ends part way with an error, through the
// platform's system-call table: the listing says so, and the scan built on
// it fails with the system's text. Here, beside the scan, because the
// platform's own tests stay below the core.
#include <gtest/gtest.h>

#include <cerrno>

#include "core/scan.hpp"
#include "platform/fs.hpp"
#include "platform/fs_posix_calls.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo::fs {
namespace {

using clarimo::testing::ScopedTempDir;
using clarimo::testing::write_file;
using posix::ScopedSystemCalls;
using posix::SystemCalls;

TEST(FsTest, ListingThatFailsPartWayIsNotWhole) {
  ScopedTempDir folder;
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) write_file(folder.path() / name, "x");
  // Reading stops with an I/O error after three entries ("." and ".."
  // included), as on failing media.
  // The call's own types come from the table: the core names no system
  // header.
  int reads = 0;
  SystemCalls failing;
  failing.readdir = [&reads, real = posix::system_calls().readdir](auto* dir) {
    if (++reads > 3) {
      errno = EIO;
      return decltype(real(dir)){};
    }
    return real(dir);
  };
  ScopedSystemCalls calls(failing);
  const Result<FolderListing> listing = list_folder(folder.str());
  ASSERT_FALSE(listing.ok()) << listing->entries.size() << " entries";
  EXPECT_EQ(listing.error(), "Input/output error (os error 5)");

  // The scan fails with the system's text rather than report the folder as
  // holding only what was read.
  reads = 0;
  Result<ScanResult> scanned = testing::scan_records(folder.str(), testing::page_options());
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(scanned.error(), "Input/output error (os error 5)");
}

}  // namespace
}  // namespace clarimo::fs
