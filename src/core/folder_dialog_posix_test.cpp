#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/env.hpp"
#include "core/folder_dialog.hpp"
#include "platform/process.hpp"

namespace clarimo {
namespace {

// The real environment, but the chooser's program is replaced by `argv` (a
// small shell script that behaves as the chooser does: print a path, print
// nothing, fail), run for real; the command line that the chooser was asked
// to run is kept.
class ReplacedDialog : public EnvWrapper {
 public:
  explicit ReplacedDialog(std::vector<std::string> argv)
      : EnvWrapper(Env::system()), argv_(std::move(argv)) {}
  std::vector<std::string> asked;

  Result<process::ProcessOutcome> run_process(const std::vector<std::string>& argv,
                                              process::ProcessWait* wait) override {
    asked = argv;
    return EnvWrapper::run_process(argv_, wait);
  }

 private:
  std::vector<std::string> argv_;
};

FolderSelection run_dialog(std::vector<std::string> argv, const CallerWindow& window = {}) {
  ReplacedDialog env(std::move(argv));
  return select_folder(env, window);
}

TEST(FolderDialogTest, OutputExitCodeAndTrimming) {
  struct Case {
    const char* label;
    const char* script;
    std::string root;
  } cases[] = {
      {"chosen path without its line break", "printf '/home/ana/Mis fotos\\n'",
       "/home/ana/Mis fotos"},
      {"white space around removed, inside kept", "printf ' \\t/a  b \\r\\n\\n'", "/a  b"},
      {"cancel prints nothing", "exit 0", ""},
      {"cancel with exit code 1", "exit 1", ""},
      {"non-zero exit drops the output", "printf '/x\\n'; exit 5", ""},
      {"standard error is never looked at", "printf '/x\\n'; echo 'Gtk-WARNING' >&2", "/x"},
      {"bytes that are not UTF-8 are replaced", "printf '/caf\\351\\n'", "/caf\uFFFD"},
      {"killed by a signal", "printf '/x\\n'; kill -9 $$", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(run_dialog({"sh", "-c", c.script}).root, c.root) << c.label;
}

TEST(FolderDialogTest, MissingProgramGivesAnEmptyRoot) {
  EXPECT_EQ(run_dialog({"clarimo-no-such-dialog"}).root, "");
}

// A wait of the caller's own: counts its turns, and gives up when told to.
struct CountingWait : process::ProcessWait {
  int started_with = 0;
  int turns = 0;
  int give_up_after = -1;  // turns; -1: never
  void started(int process_id) override { started_with = process_id; }
  bool until_readable(std::span<const int> descriptors) override {
    EXPECT_FALSE(descriptors.empty());
    return give_up_after < 0 || turns++ < give_up_after;
  }
};

TEST(FolderDialogTest, AWaitOfTheCallersOwnGivesTheSameAnswer) {
  CountingWait wait;
  EXPECT_EQ(run_dialog({"sh", "-c", "printf ' /a b\\n'"}, {"", &wait}).root, "/a b");
  EXPECT_GT(wait.started_with, 0);
}

TEST(FolderDialogTest, AWaitThatGivesUpEndsTheDialogWithAnEmptyRoot) {
  CountingWait wait;
  wait.give_up_after = 0;
  // The dialog would print a path after a long while: the caller does not wait for it.
  EXPECT_EQ(run_dialog({"sh", "-c", "sleep 30; echo /late"}, {"", &wait}).root, "");
}

TEST(FolderDialogTest, TheChooserIsAttachedToTheCallersWindow) {
  const auto command = process::folder_dialog_command("4194311");
  ASSERT_GE(command.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(command.end() - 2, command.end()),
            (std::vector<std::string>{"--modal", "--attach=4194311"}));
  EXPECT_EQ(process::folder_dialog_command(""), process::folder_dialog_command());

  // select_folder asks for that command line: the window's when it has an
  // id, the plain one when it has none.
  for (const char* id : {"4194311", ""}) {
    ReplacedDialog env({"sh", "-c", "exit 0"});
    EXPECT_EQ(select_folder(env, {id, nullptr}).root, "");
    EXPECT_EQ(env.asked, process::folder_dialog_command(id)) << id;
  }
}

}  // namespace
}  // namespace clarimo
