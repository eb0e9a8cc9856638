// The environment: every call through which the scan, the apply and the
// command dispatcher reach the system, in one interface, so that a test can
// put a call of its own in the place of any one of them (a listing that
// fails, a move the file system refuses, a full disk, a clock that stands
// still, a chooser that answers at once) and leave the rest real.
//
// Env::system() is the real one. A test derives from EnvWrapper, which
// forwards every call to a target Env (the real one, as a rule), and
// overrides only the call it needs. The platform layer's own tests replace
// system calls beneath these instead (fs_posix_calls.hpp, fs_win32_calls.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/invocation.hpp"
#include "core/records.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace clarimo {

class Env {
 public:
  virtual ~Env() = default;

  // The system's own environment, for the life of the process.
  static Env& system();

  // Lists `folder`, `depth` levels below the held `root`, as fs::list_held
  // does (the walk's one way to learn what exists).
  virtual Result<fs::FolderListing> list_held(fs::HeldRoot& root, const fs::NativePath& folder,
                                              std::size_t depth) = 0;
  // The canonical path of an existing folder, as fs::canonical_folder gives
  // it; nothing when the path cannot be resolved or names no folder.
  virtual std::optional<fs::NativePath> canonical_folder(const fs::NativePath& path) = 0;
  // One move of `mover` (made from the scan's held root): the entry at
  // `from` gets the name `new_name` in its folder, as fs::TreeMover::move
  // does. Fails with the system's error.
  virtual Result<void> move(fs::TreeMover& mover, const fs::NativePath& from,
                            const fs::NativePath& new_name) = 0;
  // Creates a file exclusively, as fs::create_new_file does.
  virtual Result<fs::NewFile> create_new_file(const fs::NativePath& path) = 0;
  // Takes the room for the first `size` bytes of `file`, as
  // fs::NewFile::reserve does: a full disk fails here.
  virtual Result<void> reserve(fs::NewFile& file, std::uint64_t size) = 0;
  // Writes `size` spaces at the start of `file` in writes that cross no
  // memory page, as fs::NewFile::write_at_by_pages does: the room that a
  // file written into later in small pieces takes; a full disk fails here.
  virtual Result<void> write_blank(fs::NewFile& file, std::uint64_t size) = 0;
  // Whole seconds since 1970 (0 before), as clock::unix_seconds_now.
  virtual std::uint64_t unix_seconds_now() = 0;
  // Lets about `duration` pass, as clock::pause.
  virtual void pause(std::chrono::milliseconds duration) = 0;
  // Runs a program to its end, as process::run_process does; through
  // `wait` when there is one, blocking the calling thread otherwise.
  virtual Result<process::ProcessOutcome> run_process(const std::vector<std::string>& argv,
                                                      process::ProcessWait* wait) = 0;
  // The system's folder chooser, attached to `window` where it has an id
  // (select_folder in core/folder_dialog.hpp). Never fails: a cancelled or
  // failed chooser gives an empty root.
  virtual FolderSelection choose_folder(const CallerWindow& window) = 0;
};

// An Env that forwards every call to `target`, which must outlive it: the
// base of a test's environment that overrides one call and keeps the rest.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  // The Env that the calls go to.
  Env& target() const { return target_; }

  Result<fs::FolderListing> list_held(fs::HeldRoot& root, const fs::NativePath& folder,
                                      std::size_t depth) override {
    return target_.list_held(root, folder, depth);
  }
  std::optional<fs::NativePath> canonical_folder(const fs::NativePath& path) override {
    return target_.canonical_folder(path);
  }
  Result<void> move(fs::TreeMover& mover, const fs::NativePath& from,
                    const fs::NativePath& new_name) override {
    return target_.move(mover, from, new_name);
  }
  Result<fs::NewFile> create_new_file(const fs::NativePath& path) override {
    return target_.create_new_file(path);
  }
  Result<void> reserve(fs::NewFile& file, std::uint64_t size) override {
    return target_.reserve(file, size);
  }
  Result<void> write_blank(fs::NewFile& file, std::uint64_t size) override {
    return target_.write_blank(file, size);
  }
  std::uint64_t unix_seconds_now() override { return target_.unix_seconds_now(); }
  void pause(std::chrono::milliseconds duration) override { target_.pause(duration); }
  Result<process::ProcessOutcome> run_process(const std::vector<std::string>& argv,
                                              process::ProcessWait* wait) override {
    return target_.run_process(argv, wait);
  }
  FolderSelection choose_folder(const CallerWindow& window) override {
    return target_.choose_folder(window);
  }

 private:
  Env& target_;
};

}  // namespace clarimo
