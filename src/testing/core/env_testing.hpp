// Environments for tests of the apply: the real one with one call of the
// test's own in its place.
#pragma once

#include <functional>
#include <utility>

#include "core/env.hpp"

namespace clarimo::testing {

// The real environment, but `meddle` runs once, at the first new file that
// the apply creates (its record's): after the fresh scan and before the first
// move, as another program could change the tree between the two.
class MeddleAfterScanEnv : public EnvWrapper {
 public:
  explicit MeddleAfterScanEnv(std::function<void()> meddle, Env& target = Env::system())
      : EnvWrapper(target), meddle_(std::move(meddle)) {}

  Result<fs::NewFile> create_new_file(const fs::NativePath& path) override {
    if (meddle_) std::exchange(meddle_, nullptr)();
    return EnvWrapper::create_new_file(path);
  }

 private:
  std::function<void()> meddle_;
};

// The environment `target`, but `meddle` runs once, right after the first
// move that succeeds, with that move's new name: as another program could
// change the tree between two moves.
class MeddleAfterFirstMoveEnv : public EnvWrapper {
 public:
  explicit MeddleAfterFirstMoveEnv(std::function<void(const fs::NativePath& new_name)> meddle,
                                   Env& target = Env::system())
      : EnvWrapper(target), meddle_(std::move(meddle)) {}

  Result<void> move(fs::TreeMover& mover, const fs::NativePath& from,
                    const fs::NativePath& new_name) override {
    Result<void> moved = EnvWrapper::move(mover, from, new_name);
    if (moved.ok() && meddle_) std::exchange(meddle_, nullptr)(new_name);
    return moved;
  }

 private:
  std::function<void(const fs::NativePath&)> meddle_;
};

}  // namespace clarimo::testing
