// A tree thousands of levels deep, whose paths are far longer than the
// system takes in one call: the walk, the scan and the apply must get
// through it without recursion and without a path-length failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/core/deep_tree_support.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo {
namespace {

namespace sfs = std::filesystem;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::write_file;

constexpr int kLevels = 2000;

class DeepTreeTest : public ::testing::Test {
 protected:
  // Builds and removes the chain by stepping the current directory one level
  // at a time: relative calls work at any depth.
  void build_chain(const std::string& name) {
    ScopedCurrentDir at(dir_.path());
    for (int level = 0; level < kLevels; ++level) {
      sfs::create_directory(name);
      sfs::current_path(name);
    }
    write_file("x y.txt", "deep");
  }
  // Checks that every level is named `name`, then removes the chain.
  int remove_chain(const std::string& name, const std::string& file) {
    ScopedCurrentDir at(dir_.path());
    int depth = 0;
    while (sfs::is_directory(name)) {
      sfs::current_path(name);
      ++depth;
    }
    EXPECT_EQ(testing::read_file(file), "deep");
    sfs::remove(file);
    for (int level = 0; level < depth; ++level) {
      sfs::current_path("..");
      sfs::remove(name);
    }
    return depth;
  }
  ScopedTempDir dir_;
  ScopedTempDir cwd_;
};

TEST_F(DeepTreeTest, ScanAndApplyThroughThousandsOfLevels) {
  if (const auto why = testing::why_current_directory_is_pinned())
    GTEST_SKIP() << "the chain is built by stepping the current directory, which Windows "
                    "limits to MAX_PATH characters";
  build_chain("a b");
  ScopedCurrentDir in_cwd(cwd_.path());
  const testing::ScanThenApply run = testing::scan_then_apply_all(dir_.str());
  ASSERT_TRUE(run.scanned);

  ASSERT_TRUE(run.scanned->ok()) << run.scanned->error();
  const ScanResult& scan = **run.scanned;
  ASSERT_EQ(scan.items.size(), static_cast<std::size_t>(kLevels + 1));
  const ScanItem& deepest = scan.items.back();
  EXPECT_EQ(deepest.id, static_cast<std::uint32_t>(kLevels + 1));
  EXPECT_EQ(deepest.name, "x y.txt");
  EXPECT_GT(deepest.sourcePath.size(), 4096u);
  std::string want_relative;
  for (int level = 0; level < kLevels; ++level) want_relative += "a_b/";
  EXPECT_EQ(deepest.suggestedRelativePath, want_relative + "x_y.txt");

  ASSERT_TRUE(run.applied->ok()) << run.applied->error();
  EXPECT_EQ((*run.applied)->failedCount, 0u) << (*run.applied)->failed[0].error;
  EXPECT_EQ((*run.applied)->appliedCount, static_cast<std::uint64_t>(kLevels + 1));
  EXPECT_EQ(remove_chain("a_b", "x_y.txt"), kLevels);
}

}  // namespace
}  // namespace clarimo
