#include <windows.h>

#include "platform/fs.hpp"
#include "platform/handle_win32.hpp"
#include "platform/thread.hpp"

namespace clarimo::thread {
namespace {

DWORD WINAPI thread_main(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

}  // namespace

// The name is left unset: it only helps debuggers, and SetThreadDescription
// is not in mingw-w64's headers.
Result<void> run_with_stack(std::size_t stack_size, const char* /*name*/,
                            const std::function<void()>& work) {
  // The size is the stack's reserve, not memory committed up front.
  win32::Handle thread(CreateThread(nullptr, stack_size, thread_main,
                                    const_cast<std::function<void()>*>(&work),
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return Result<void>::failure(fs::error_text(static_cast<int>(GetLastError())));
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace clarimo::thread
