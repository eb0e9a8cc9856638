/*
 * Runs real programs through sh and printf, so the tests need a POSIX shell and coreutils on the
 * search path. They check that both outputs and the exit code come back in full, that standard
 * input reads as empty, and which texts mark a run that failed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.hpp"

namespace clarimo::process {
namespace {

TEST(ProcessTest, CollectsOutputsAndExitCode) {
  struct Case {
    const char* script;
    int exit_code;
    const char* out;
    const char* err;
  } cases[] = {
      {"printf 'hello\\n'", 0, "hello\n", ""},
      {"printf out; printf err >&2; exit 3", 3, "out", "err"},
      // Standard input is closed to the program: it reads an empty input.
      {"cat; echo done", 0, "done\n", ""},
  };
  for (const auto& c : cases) {
    Result<ProcessOutcome> outcome = run_process({"sh", "-c", c.script});
    ASSERT_TRUE(outcome.ok()) << c.script;
    EXPECT_EQ(outcome->exit_code, c.exit_code) << c.script;
    EXPECT_EQ(outcome->standard_output, c.out) << c.script;
    EXPECT_EQ(outcome->standard_error, c.err) << c.script;
  }
}

// printf gets each argument exactly as given: the space, "$HOME" and "*" reach it unsplit and
// unexpanded, which could only hold with no shell in between.
TEST(ProcessTest, ArgumentsReachTheProgramWithoutAShell) {
  Result<ProcessOutcome> outcome = run_process({"printf", "%s|", "a b", "$HOME", "*"});
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->standard_output, "a b|$HOME|*|");
}

// The script writes 300000 bytes to standard error before any to standard output. A reader that
// waited on standard output alone would leave the script blocked once the error pipe's buffer
// filled, so this test only ends because both pipes are polled together.
TEST(ProcessTest, LargeOutputOnBothStreamsDoesNotBlock) {
  Result<ProcessOutcome> outcome =
      run_process({"sh", "-c", "head -c 300000 /dev/zero >&2; head -c 500000 /dev/zero; exit 0"});
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->standard_output.size(), 500000u);
  EXPECT_EQ(outcome->standard_error.size(), 300000u);
}

// An empty argv fails before anything is spawned, while "kill -9 $$" makes the shell end itself by
// signal 9, so WIFEXITED is false and no exit code is reported.
TEST(ProcessTest, MissingProgramOrSignalIsNotARun) {
  struct Case {
    std::vector<std::string> argv;
    const char* error;
  } cases[] = {
      {{"clarimo-no-such-program-here"}, "No such file or directory (os error 2)"},
      {{}, "Invalid argument (os error 22)"},
      {{"sh", "-c", "kill -9 $$"}, "ended by signal 9"},
  };
  for (const auto& c : cases) {
    const Result<ProcessOutcome> outcome = run_process(c.argv);
    ASSERT_FALSE(outcome.ok()) << c.error;
    EXPECT_EQ(outcome.error(), c.error);
  }
}

TEST(ProcessTest, FolderDialogIsZenityWithTheTitle) {
  const std::vector<std::string> want = {"zenity", "--file-selection", "--directory",
                                         "--title=Selecciona una carpeta para Clarimo"};
  EXPECT_EQ(folder_dialog_command(), want);
}

}  // namespace
}  // namespace clarimo::process
