/*
 * Builds the app context on a dedicated thread with a fixed stack size and carries its result
 * back. A failed thread start becomes text naming the stack in MiB; std::exception is caught
 * inside the thread so nothing escapes it, and any build failure gets a prefix.
 */
#include "app/startup.hpp"

#include <exception>
#include <optional>
#include <string>

#include "platform/thread.hpp"

namespace clarimo {

Result<void> run_on_thread_with_stack(std::size_t stack_size, const char* name,
                                      const std::function<void()>& work) {
  auto started = thread::run_with_stack(stack_size, name, work);
  if (!started.ok()) {
    // Whole MiB, rounded down: 8,388,608 bytes prints "8MiB".
    return Result<void>::failure("unable to create thread with " +
                                 std::to_string(stack_size / (1024 * 1024)) +
                                 "MiB stack: " + started.error());
  }
  return {};
}

Result<AppContext> build_app_context_on_startup_thread() {
  std::optional<Result<AppContext>> built;
  auto started = run_on_thread_with_stack(kStartupStackSize, kStartupThreadName, [&] {
    try {
      built.emplace(Result<AppContext>(build_app_context(AssetTable::embedded())));
    } catch (const std::exception& e) {
      built.emplace(Result<AppContext>::failure(e.what()));
    }
  });
  if (!started.ok()) return Result<AppContext>::failure(started.error());
  if (!built->ok()) {
    return Result<AppContext>::failure(
        "the generated Clarimo configuration failed during its creation: " + built->error());
  }
  return std::move(*built);
}

}  // namespace clarimo
