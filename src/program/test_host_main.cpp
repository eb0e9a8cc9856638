// clarimo-test-host: the program with WebKit's automation allowed when it is
// started with "--automation" (as WebKitWebDriver starts its browser), so
// that tests can drive the real page, bridge and dispatcher over WebDriver.
// Without the flag it behaves as the program.
#include <cstring>

#include "program/program.hpp"

int main(int argc, char** argv) {
  clarimo::StartupOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return clarimo::start_up(options);
}
