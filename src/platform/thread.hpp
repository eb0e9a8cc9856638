// Threads with a stack of a chosen size, for work that recurses deeper than
// the system's default stack allows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace clarimo::thread {

// Runs `work` on a new thread with a stack of at least `stack_size` bytes,
// named `name` where the system names threads (for debuggers), and waits for
// it to end. On failure, when the thread cannot be started, the
// system's error text ("<message> (os error <code>)") and `work` never runs.
Result<void> run_with_stack(std::size_t stack_size, const char* name,
                            const std::function<void()>& work);

}  // namespace clarimo::thread
