#include "app/startup.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

namespace clarimo {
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

Result<void> run_on_thread_with_stack(std::size_t stack_size, const char* name,
                                      const std::function<void()>& work) {
  auto failure = [](int error) {
    return Result<void>::failure(std::string("unable to create thread with 8MiB stack: ") +
                                 std::strerror(error) + " (os error " + std::to_string(error) +
                                 ")");
  };
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr)) return failure(error);
  ThreadWork job{&work, name};
  pthread_t thread;
  int error = pthread_attr_setstacksize(&attr, stack_size);
  if (!error) error = pthread_create(&thread, &attr, thread_main, &job);
  pthread_attr_destroy(&attr);
  if (error) return failure(error);
  pthread_join(thread, nullptr);
  return {};
}

Result<AppContext> build_app_context_on_startup_thread() {
  std::optional<Result<AppContext>> built;
  auto started = run_on_thread_with_stack(kStartupStackSize, kStartupThreadName, [&] {
    try {
      built.emplace(build_app_context(AssetTable::embedded()));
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
