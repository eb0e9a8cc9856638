/*
 * Checks that run_on_thread_with_stack runs the work on another thread with the requested stack
 * size and name, and that a thread which cannot start is reported with the size prefix and the
 * system's error text. Also checks that the start-up configuration serves the embedded index page.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <string>

namespace clarimo {
namespace {

TEST(StartupThread, RunsTheWorkOnAThreadWithTheRequestedStack) {
  std::size_t stack_size = 0;
  bool other_thread = false;
  char name[32] = {};
  const pthread_t caller = pthread_self();
  auto ran = run_on_thread_with_stack(kStartupStackSize, kStartupThreadName, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(pthread_self(), caller);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_TRUE(other_thread);
  // Checked as at least the requested size, not equal to it, since the system may give a larger
  // stack than asked.
  EXPECT_GE(stack_size, std::size_t{8} * 1024 * 1024);
  EXPECT_STREQ(name, kStartupThreadName);
}

TEST(StartupThread, AThreadThatCannotStartIsReportedWithTheSystemError) {
  bool ran_work = false;
  // No system gives a thread a stack as large as the address space.
  const std::size_t too_big = SIZE_MAX / 2;
  auto ran = run_on_thread_with_stack(too_big, "too-big", [&] { ran_work = true; });
  ASSERT_FALSE(ran.ok());
  EXPECT_FALSE(ran_work);
  const std::string prefix =
      "unable to create thread with " + std::to_string(too_big >> 20) + "MiB stack: ";
  // rfind at position 0 returns 0 only when the error starts with the prefix.
  EXPECT_EQ(ran.error().rfind(prefix, 0), 0u) << ran.error();
  EXPECT_NE(ran.error().find("(os error "), std::string::npos) << ran.error();
}

TEST(StartupThread, BuildsTheConfigurationOverTheEmbeddedPageFiles) {
  auto context = build_app_context_on_startup_thread();
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_TRUE(context->assets.get("/index.html").has_value());
}

}  // namespace
}  // namespace clarimo
