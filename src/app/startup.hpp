// The start-up thread: the configuration is built on a thread with a large
// stack while the main thread waits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "app/app_context.hpp"
#include "core/records.hpp"

namespace clarimo {

inline constexpr std::size_t kStartupStackSize = 8 * 1024 * 1024;
inline constexpr const char* kStartupThreadName = "clarimo-config";

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits
// for it. Fails, when the thread cannot be started, with "unable to create
// thread with NMiB stack: " (N: `stack_size` in whole MiB, "8MiB" for
// kStartupStackSize) followed by the system's error text.
Result<void> run_on_thread_with_stack(std::size_t stack_size, const char* name,
                                      const std::function<void()>& work);

// build_app_context over the embedded page files, on the start-up thread.
// On failure the one line to print before exiting with code 101.
Result<AppContext> build_app_context_on_startup_thread();

}  // namespace clarimo
