// For tests: work run in a child process of its own, which the work can end
// dead at any point, as a kill would, while the test goes on in the parent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace clarimo {

// Ends the calling child at once with `code`: no destructor, no flush, no
// exit handler runs, as after a kill.
[[noreturn]] inline void end_child_now(int code) { ::_exit(code); }

// Runs `work` in a forked child, which ends with the code `work` returns (or
// gives end_child_now). Returns that exit code; -1 when no child could be
// started or it did not end by exiting.
inline int run_in_child(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) end_child_now(work());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace clarimo
