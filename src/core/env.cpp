/*
 * SystemEnv sends each Env call straight to the platform function or object method it mirrors.
 * Env::system hands out one function-local instance, which tests wrap in EnvWrapper to replace
 * single calls.
 */
#include "core/env.hpp"

#include "core/folder_dialog.hpp"
#include "platform/clock.hpp"

namespace clarimo {
namespace {

class SystemEnv final : public Env {
 public:
  Result<fs::FolderListing> list_held(fs::HeldRoot& root, const fs::NativePath& folder,
                                      std::size_t depth) override {
    return fs::list_held(root, folder, depth);
  }
  std::optional<fs::NativePath> canonical_folder(const fs::NativePath& path) override {
    return fs::canonical_folder(path);
  }
  Result<void> move(fs::TreeMover& mover, const fs::NativePath& from,
                    const fs::NativePath& new_name) override {
    return mover.move(from, new_name);
  }
  Result<fs::NewFile> create_new_file(const fs::NativePath& path) override {
    return fs::create_new_file(path);
  }
  Result<void> reserve(fs::NewFile& file, std::uint64_t size) override {
    return file.reserve(size);
  }
  Result<void> write_blank(fs::NewFile& file, std::uint64_t size) override {
    // One piece of `size` bytes with no data given, written from offset 0 through the page-bounded
    // writer.
    const fs::FilePiece blank{{}, static_cast<std::size_t>(size)};
    return file.write_at_by_pages(0, {&blank, 1});
  }
  std::uint64_t unix_seconds_now() override { return clock::unix_seconds_now(); }
  void pause(std::chrono::milliseconds duration) override { clock::pause(duration); }
  Result<process::ProcessOutcome> run_process(const std::vector<std::string>& argv,
                                              process::ProcessWait* wait) override {
    // A caller's wait picks the overload that waits through it; without one, the plain overload is
    // used.
    if (wait) return process::run_process(argv, *wait);
    return process::run_process(argv);
  }
  FolderSelection choose_folder(const CallerWindow& window) override {
    // Passing *this makes the chooser start its program through this same environment's
    // run_process.
    return select_folder(*this, window);
  }
};

}  // namespace

Env& Env::system() {
  // A function-local static is built once, on first call, and lives until the process ends.
  static SystemEnv env;
  return env;
}

}  // namespace clarimo
