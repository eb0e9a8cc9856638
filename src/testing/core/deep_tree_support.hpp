// For the deep-tree tests: the scan of a folder and the apply of every item
// it lists, run on a thread whose stack is far smaller than the program's.
// Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/apply.hpp"
#include "core/scan.hpp"
#include "platform/thread.hpp"
#include "testing/core/scan_records.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo::testing {

// A walk or an apply that went one call deeper per level would overflow this
// long before the bottom of a deep tree.
inline constexpr std::size_t kSmallStack = 256 * 1024;

struct ScanThenApply {
  std::optional<Result<ScanResult>> scanned;
  std::optional<Result<ApplyResult>> applied;  // none when the scan failed
};

// Scans `root` with the page's options and applies every item of that scan,
// on a thread with kSmallStack. Fails the test when the thread cannot start.
inline ScanThenApply scan_then_apply_all(const std::string& root) {
  ScanThenApply out;
  const auto ran = thread::run_with_stack(kSmallStack, "deep-tree", [&] {
    out.scanned.emplace(scan_records(root, page_options()));
    if (!out.scanned->ok()) return;
    std::vector<std::uint32_t> ids;
    for (const ScanItem& item : (*out.scanned)->items) ids.push_back(item.id);
    out.applied.emplace(apply_changes(Env::system(), root, page_options(), ids));
  });
  EXPECT_TRUE(ran.ok()) << ran.error();
  return out;
}

}  // namespace clarimo::testing
