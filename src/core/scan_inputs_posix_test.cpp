/*
 * Checks, on this system's paths, that each bad root fails with the message of the first check it
 * meets: empty text first, then URL, then absolute path, then not a folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/scan_inputs.hpp"

namespace clarimo {
namespace {

// The root check with the paths of this system: "/" begins an absolute path,
// and the Windows forms are relative here.
TEST(RootCheckTest, MessagesInTheOrderOfTheChecks) {
  struct Case {
    std::string root;
    std::string_view error;
  } cases[] = {
      {"", kEmptyRootMessage},
      {"   \t\u3000", kEmptyRootMessage},
      {"C:\\a://b", kUrlMessage},
      {"FILE://C:/x", kUrlMessage},
      {"http://example.com/x", kUrlMessage},
      {"/tmp/a://b", kUrlMessage},
      {"file:C:/x", kNotAbsoluteMessage},
      {"file://C:/Fotos", kNotAbsoluteMessage},
      {"Fotos/2024", kNotAbsoluteMessage},
      {"C:Fotos", kNotAbsoluteMessage},
      {"\\Fotos", kNotAbsoluteMessage},
      {"C:\\Users", kNotAbsoluteMessage},
      {"file://", kNotAbsoluteMessage},
      {"/no/such/folder/anywhere", kNotAFolderMessage},
      {"file:///C:/Fotos", kNotAFolderMessage},
      {"/etc/passwd", kNotAFolderMessage},
      {std::string("/tmp\0/x", 7), kNotAFolderMessage},
      {"file:///tmp%00/x", kNotAFolderMessage},
  };
  for (const auto& c : cases) {
    Result<ScanRoot> r = resolve_scan_root(Env::system(), c.root);
    ASSERT_FALSE(r.ok()) << c.root;
    EXPECT_EQ(r.error(), c.error) << c.root;
  }
}

}  // namespace
}  // namespace clarimo
