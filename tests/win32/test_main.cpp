// Windows programs start at wmain (-municode), and googletest's own main is a
// main: the tests bring this one.
#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
