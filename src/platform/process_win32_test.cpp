#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "testing/platform/disk_support.hpp"
#include "testing/platform/win32_test_support.hpp"

namespace clarimo::process {
namespace {

using win32_test::program_folder;

// process_probe.exe lies beside the tests; see tests/win32/process_probe.cpp.
std::string probe() { return program_folder() + "\\process_probe.exe"; }

TEST(ProcessWin32Test, CollectsOutputsAndExitCode) {
  struct Case {
    const char* out;
    const char* err;
    const char* code;
    int exit_code;
  } cases[] = {
      {"hello\n", "", "0", 0},
      {"out", "err", "3", 3},
      {"", "", "259", 259},
  };
  for (const auto& c : cases) {
    const Result<ProcessOutcome> outcome = run_process({probe(), "write", c.out, c.err, c.code});
    ASSERT_TRUE(outcome.ok()) << c.code;
    EXPECT_EQ(outcome->exit_code, c.exit_code) << c.code;
    EXPECT_EQ(outcome->standard_output, c.out) << c.code;
    EXPECT_EQ(outcome->standard_error, c.err) << c.code;
  }
}

// The program splits its command line back into exactly the arguments given,
// by the rules of CommandLineToArgvW: backslashes count only before a quote.
TEST(ProcessWin32Test, ArgumentsArriveAsGiven) {
  const std::vector<std::string> cases[] = {
      {"plain", "two words", "tab\there", "new\nline"},
      {""},
      {"a\"b", "\"", "\"quoted\""},
      {"C:\\Users\\Ana", "C:\\Program Files\\", "trailing\\\\", "\\\\server\\share"},
      {"a\\\"b", "a\\\\\"b", "\\\"", "end\\\""},
      {"$HOME", "%PATH%", "*", "a&b|c", "^"},
      {"Fotos a\xC3\xB1o", "\xF0\x9F\x98\x80"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {probe(), "args"};
    std::string want;
    for (const std::string& a : args) {
      argv.push_back(a);
      want += a + "|";
    }
    const Result<ProcessOutcome> outcome = run_process(argv);
    ASSERT_TRUE(outcome.ok()) << want;
    EXPECT_EQ(outcome->standard_output, want);
  }
}

// This process's own standard input holds bytes; the program must not see
// them.
TEST(ProcessWin32Test, StandardInputIsClosed) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  DWORD written = 0;
  WriteFile(write_end, "abc", 3, &written, nullptr);
  CloseHandle(write_end);
  const HANDLE own_input = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, read_end);
  const Result<ProcessOutcome> outcome = run_process({probe(), "stdin"});
  SetStdHandle(STD_INPUT_HANDLE, own_input);
  CloseHandle(read_end);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->standard_output, "0");
}

TEST(ProcessWin32Test, LargeOutputOnBothStreamsDoesNotBlock) {
  const Result<ProcessOutcome> outcome = run_process({probe(), "flood", "300000", "500000"});
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->standard_output, std::string(500000, 'o'));
  EXPECT_EQ(outcome->standard_error, std::string(300000, 'e'));
}

TEST(ProcessWin32Test, MissingProgramIsNotARun) {
  EXPECT_FALSE(run_process({"clarimo-no-such-program-here"}).ok());
  EXPECT_FALSE(run_process({}).ok());
}

// A program is looked for on PATH, as on Linux; one that lies only in the
// current folder is not started.
TEST(ProcessWin32Test, ProgramIsFoundOnPathNotInTheCurrentFolder) {
  testing::ScopedTempDir folder;
  std::filesystem::copy_file(probe(), folder.path() / "clarimo-probe-copy.exe");
  {
    testing::ScopedCurrentDir inside(folder.path());
    EXPECT_FALSE(run_process({"clarimo-probe-copy", "args"}).ok());
  }
  win32_test::ScopedEnvironment path("PATH", folder.str() + ";" + win32_test::environment("PATH"));
  EXPECT_TRUE(run_process({"clarimo-probe-copy", "args"}).ok());
}

// Only the folders that PATH names are searched. With PATH unset, empty, or
// holding empty or blank entries, a program that lies only in the current
// folder or beside this one is not started; the entries that name a folder
// still count, wherever the empty ones stand.
TEST(ProcessWin32Test, EmptyPathEntriesNameNoFolder) {
  testing::ScopedTempDir current, listed, other;
  std::filesystem::copy_file(probe(), current.path() / "clarimo-probe-copy.exe");
  std::filesystem::copy_file(probe(), listed.path() / "clarimo-probe-listed.exe");
  const testing::ScopedCurrentDir inside(current.path());
  const std::string l = listed.str();
  const std::string o = other.str();
  struct Case {
    const char* label;
    std::optional<std::string> path;
    bool listed_runs;
  } cases[] = {
      {"unset", std::nullopt, false},
      {"empty", "", false},
      {"one empty entry", ";", false},
      {"blank entry", " ", false},
      {"empty entries between folders", o + ";;" + o, false},
      {"empty entry first", ";" + l, true},
      {"empty entry last", l + ";", true},
      {"blank entry between", o + "; ;" + l, true},
  };
  for (const auto& c : cases) {
    const win32_test::ScopedEnvironment path("PATH", c.path);
    // In the current folder; beside this program.
    EXPECT_FALSE(run_process({"clarimo-probe-copy", "args"}).ok()) << c.label;
    EXPECT_FALSE(run_process({"process_probe", "args"}).ok()) << c.label;
    EXPECT_EQ(run_process({"clarimo-probe-listed", "args"}).ok(), c.listed_runs) << c.label;
  }
}

}  // namespace
}  // namespace clarimo::process
