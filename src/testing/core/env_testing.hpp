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

}  // namespace clarimo::testing
