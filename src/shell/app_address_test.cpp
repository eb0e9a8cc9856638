/*
 * Checks is_app_address against a table of addresses. Only the scheme app with the host main,
 * written as an authority with no user or port, counts as ours. The scheme's letter case is
 * ignored, but the host's is not.
 */
#include "shell/app_address.hpp"

#include <gtest/gtest.h>

namespace clarimo {
namespace {

TEST(AppAddress, OnlyTheAppSchemeWithTheMainHostIsOurs) {
  struct Case {
    const char* uri;
    bool ours;
  };
  const Case cases[] = {
      {"app://main/", true},
      {"app://main/index.html", true},
      {"app://main/en/index.html?v=1#top", true},
      {"app://main", true},
      {"APP://main/index.html", true},
      {"app://other/index.html", false},
      {"app://MAIN/index.html", false},
      {"app://main.example/index.html", false},
      {"app://user@main/index.html", false},
      {"app://main:8080/index.html", false},
      {"http://main/index.html", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"app:main/index.html", false},
      {"", false},
      {"not a uri", false},
  };
  for (const Case& c : cases) {
    // Streaming the address names the failing case in the test's message.
    EXPECT_EQ(is_app_address(c.uri), c.ours) << c.uri;
  }
}

}  // namespace
}  // namespace clarimo
