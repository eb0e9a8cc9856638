// Helpers for the tests of the core and the layers above it: the options
// the page sends by default and the ids of a whole scan, beside the disk
// helpers every layer's tests share. Included by tests, never by a library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/scan.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/platform/disk_support.hpp"

namespace clarimo::testing {

// The options the page sends by default: case kept, "_" for spaces, no
// padding, names up to 120 characters.
inline Options page_options() {
  Options o;
  o.caseMode = CaseMode::kPreserve;
  o.spaceMode = SpaceMode::kUnderscore;
  o.numberPaddingMode = NumberPaddingMode::kAuto;
  o.numberPadding = 1;  // "auto", as decoded
  o.maxLength = 120;
  return o;
}

// The ids of every item of a scan of `root`, as the page would send them all
// to an apply. Throws when the scan fails, which fails the test that asked.
inline std::vector<std::uint32_t> scanned_ids(const std::string& root,
                                              const Options& options = page_options()) {
  const Result<ScanResult> fresh = scan_records(root, options);
  if (!fresh.ok()) throw std::runtime_error("scan of " + root + " failed: " + fresh.error());
  std::vector<std::uint32_t> ids;
  for (const ScanItem& item : fresh->items) ids.push_back(item.id);
  return ids;
}

}  // namespace clarimo::testing
