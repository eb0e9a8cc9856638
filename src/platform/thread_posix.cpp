/*
 * Starts one pthread with the requested stack size, passing it the work and name through a
 * ThreadWork that lives on the caller's stack. The caller joins the thread before returning, so
 * the pointers in that struct stay valid while the thread runs.
 */
#include <pthread.h>

#include "platform/fs.hpp"
#include "platform/thread.hpp"

namespace clarimo::thread {
namespace {

struct ThreadWork {
  const std::function<void()>* work;
  const char* name;
};

void* thread_main(void* arg) {
  auto* job = static_cast<ThreadWork*>(arg);
  // The name only helps debuggers and `top -H`; failing to set it is harmless.
  pthread_setname_np(pthread_self(), job->name);
  (*job->work)();
  return nullptr;
}

}  // namespace

Result<void> run_with_stack(std::size_t stack_size, const char* name,
                            const std::function<void()>& work) {
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr)) return Result<void>::failure(fs::error_text(error));
  ThreadWork job{&work, name};
  pthread_t thread;
  int error = pthread_attr_setstacksize(&attr, stack_size);
  // The thread is created only if the stack size was accepted; the attributes are destroyed on
  // either path.
  if (!error) error = pthread_create(&thread, &attr, thread_main, &job);
  pthread_attr_destroy(&attr);
  if (error) return Result<void>::failure(fs::error_text(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace clarimo::thread
