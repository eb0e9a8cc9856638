// The dispatcher when memory runs out, in a child process whose address
// space is capped: no fault seam reaches every command's allocations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/dispatch.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;
using testing::ScopedTempDir;

json page_options() {
  return json::parse(R"({"caseMode":"preserve","ignoreHiddenSystem":false,"filesOnly":false,
    "ignoreSubfolders":false,"hidePaths":false,"spaceMode":"underscore",
    "numberPaddingMode":"auto","numberPadding":"auto","maxLength":120})");
}

// Folders nested `depth` deep below `root`, each named `name`: the scan's
// reply repeats every folder's whole path in each item below it, so it grows
// with the square of the depth, and faster still with names that the JSON
// text escapes.
void make_nested(const std::string& root, int depth, const std::string& name) {
  int at = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(at, name.c_str(), 0700), 0) << i;
    const int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    ASSERT_GE(next, 0) << i;
    at = next;
  }
  ::close(at);
}

// The address space that the process has mapped now, in bytes.
std::size_t mapped_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A scan whose reply needs far more memory than the process may have ends
// with the system's error text for it, not an abort, and the next command
// runs as ever.
TEST(DispatchMemoryTest, CommandThatRunsOutOfMemoryFailsWithTheSystemsText) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space: a cap on it "
                    "stops the process before any allocation fails";
  ScopedTempDir deep;
  ScopedTempDir small;
  // About 200 MB of reply at 1,200 levels, and a bound of 450 MB that the
  // reply writer sets aside for it.
  make_nested(deep.str(), 1200, std::string(20, '"') + " name");
  testing::write_file(small.path() / "a b.txt");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What the process holds now and 256 MiB more: enough for the walk, not
    // for the reply.
    const rlim_t cap = mapped_bytes() + (256u << 20);
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
    // Nothing may leave the child but its exit code.
    try {
      const CommandReply big = invoke_command(Env::system(), "scan_folder",
                                              {{"root", deep.str()}, {"options", page_options()}});
      if (big.ok()) ::_exit(11);
      if (big.error() != "\"Cannot allocate memory (os error 12)\"") {
        std::fprintf(stderr, "reply: %.200s\n", big.error().c_str());
        ::_exit(12);
      }
      const CommandReply next = invoke_command(
          Env::system(), "scan_folder", {{"root", small.str()}, {"options", page_options()}});
      ::_exit(next.ok() ? 0 : 13);
    } catch (...) {
      ::_exit(14);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  // 11: the reply was made; 12: another failure; 13: the next command failed;
  // 14: the command threw.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace clarimo
