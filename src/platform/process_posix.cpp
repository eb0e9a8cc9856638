#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/fs.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace clarimo::process {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

enum class Drained { kAll, kFailed, kGivenUp };

// Reads both pipes to their end at the same time, so that a program that
// fills one of them while we wait on the other cannot block either side.
// With `wait`, the caller's wait runs until a pipe can be read; poll then
// only looks.
Drained drain(int out_fd, int err_fd, std::string& out, std::string& err, ProcessWait* wait) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (wait) {
      int open_fds[2];
      std::size_t n = 0;
      for (const pollfd& p : fds)
        if (p.fd >= 0) open_fds[n++] = p.fd;
      if (!wait->until_readable(std::span<const int>(open_fds, n))) return Drained::kGivenUp;
    }
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Drained::kFailed;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        fds[i].fd = -1;  // poll skips negative descriptors
        --open_count;
      } else if (errno != EINTR) {
        return Drained::kFailed;
      }
    }
  }
  return Drained::kAll;
}

Result<ProcessOutcome> run(const std::vector<std::string>& argv, ProcessWait* wait) {
  if (argv.empty()) return fs::system_failure<ProcessOutcome>(EINVAL);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fs::system_failure<ProcessOutcome>(errno);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    const int error = errno;
    close_fd(out_pipe[0]);
    close_fd(out_pipe[1]);
    return fs::system_failure<ProcessOutcome>(error);
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // dup2 leaves the copies without close-on-exec; the originals close.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  const int spawn_error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (spawn_error != 0) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    return fs::system_failure<ProcessOutcome>(spawn_error);
  }
  if (wait) wait->started(static_cast<int>(pid));

  ProcessOutcome outcome;
  const Drained drained =
      drain(out_pipe[0], err_pipe[0], outcome.standard_output, outcome.standard_error, wait);
  const int drain_error = errno;
  close_fd(out_pipe[0]);
  close_fd(err_pipe[0]);
  // A caller that gave up does not wait for the program to end by itself.
  if (drained == Drained::kGivenUp) ::kill(pid, SIGTERM);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return fs::system_failure<ProcessOutcome>(errno);
  if (drained == Drained::kFailed) return fs::system_failure<ProcessOutcome>(drain_error);
  if (drained == Drained::kGivenUp) return fs::system_failure<ProcessOutcome>(ECANCELED);
  if (!WIFEXITED(status))
    return Result<ProcessOutcome>::failure("ended by signal " + std::to_string(WTERMSIG(status)));
  outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

}  // namespace

Result<ProcessOutcome> run_process(const std::vector<std::string>& argv) {
  return run(argv, nullptr);
}

Result<ProcessOutcome> run_process(const std::vector<std::string>& argv, ProcessWait& wait) {
  return run(argv, &wait);
}

std::vector<std::string> folder_dialog_command() {
  return {"zenity", "--file-selection", "--directory",
          "--title=Selecciona una carpeta para Clarimo"};
}

std::vector<std::string> folder_dialog_command(std::string_view parent) {
  std::vector<std::string> command = folder_dialog_command();
  if (!parent.empty()) {
    // zenity makes its dialog transient for the X11 window and modal to it.
    command.push_back("--modal");
    command.push_back("--attach=" + std::string(parent));
  }
  return command;
}

}  // namespace clarimo::process
