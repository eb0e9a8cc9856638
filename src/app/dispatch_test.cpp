/*
 * Drives the dispatcher through dispatch_command and invoke_command, with the real environment or
 * a chooser stub, and checks what the page receives. Names that match no command must produce no
 * answer and the bridge's not-found text; each argument fault must give exactly one answer with a
 * fixed message; command errors and scan and apply results pass through unchanged; select_folder
 * ignores its arguments and forwards the caller's window. failure_text parses each failure back
 * from its JSON string form, so expected messages are compared as plain text.
 */
#include "app/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/env.hpp"
#include "testing/core/test_support.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::write_file;

// The page's options as an object with every field, which the scan and apply steps accept.
json page_options() {
  return json::parse(R"({"caseMode":"preserve","ignoreHiddenSystem":false,"filesOnly":false,
    "ignoreSubfolders":false,"hidePaths":false,"spaceMode":"underscore",
    "numberPaddingMode":"auto","numberPadding":"auto","maxLength":120})");
}

// A list of ids as the bridge reads it from the call's text.
json wide_ids(const char* text) {
  // read_call_json reads text as the bridge does, so a number wider than 64 bits stays an integer;
  // on a parse failure the test is marked failed and null is used instead.
  Result<json> read = read_call_json(text);
  EXPECT_TRUE(read.ok()) << text;
  return read.ok() ? *read : json();
}

// The failure value as the page receives it: a JSON string.
std::string failure_text(const CommandReply& reply) {
  EXPECT_FALSE(reply.ok()) << *reply;
  // The error holds a JSON string literal; parsing it undoes the escaping written by failure().
  return reply.ok() ? std::string() : json::parse(reply.error()).get<std::string>();
}

TEST(DispatchTest, NamesThatMatchNoCommandAreLeftToTheBridge) {
  // Each name differs from a command by case, a trailing space, a suffix or a shortening, or is
  // empty; matching is exact, so none is taken.
  for (const char* name :
       {"Scan_folder", "scan_folder ", "scan_folderx", "SELECT_FOLDER", "apply", ""}) {
    int answers = 0;
    EXPECT_FALSE(dispatch_command(Env::system(),
                                  {name, json::object(), [&](CommandReply) { ++answers; }, {}}))
        << name;
    EXPECT_EQ(answers, 0) << name;
    // Starts true so the test sees invoke_command clear it.
    bool matched = true;
    const CommandReply reply = invoke_command(Env::system(), name, json::object(), &matched);
    EXPECT_FALSE(matched);
    // Capital C: this is the bridge's not-found text, distinct from missing_key_text.
    EXPECT_EQ(failure_text(reply), "Command " + std::string(name) + " not found");
  }
}

// Each case checks only the first failing key: root is decoded before options and options before
// selectedIds, so {root: 5, options: "bad"} reports root.
TEST(DispatchTest, ArgumentErrors) {
  const json opts = page_options();
  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"scan_folder", json::object(),
       "invalid args `root` for command `scan_folder`: command scan_folder missing required key "
       "root"},
      {"scan_folder",
       {{"root", 5}, {"options", "bad"}},
       "invalid args `root` for command `scan_folder`: invalid type: integer `5`, expected a "
       "string"},
      {"scan_folder",
       {{"root", nullptr}},
       "invalid args `root` for command `scan_folder`: invalid type: null, expected a string"},
      {"scan_folder",
       {{"root", "/tmp"}},
       "invalid args `options` for command `scan_folder`: command scan_folder missing required "
       "key options"},
      {"scan_folder",
       {{"root", "/tmp"}, {"options", "x"}},
       "invalid args `options` for command `scan_folder`: invalid type: string \"x\", expected "
       "struct Options"},
      {"scan_folder",
       {{"root", "/tmp"}, {"options", {{"caseMode", "preserve"}}}},
       "invalid args `options` for command `scan_folder`: missing field `ignoreHiddenSystem`"},
      {"apply_changes",
       {{"options", opts}},
       "invalid args `root` for command `apply_changes`: command apply_changes missing required "
       "key root"},
      {"apply_changes",
       {{"root", "/tmp"}, {"options", opts}},
       "invalid args `selectedIds` for command `apply_changes`: command apply_changes missing "
       "required key selectedIds"},
      {"apply_changes",
       {{"root", "/tmp"}, {"options", opts}, {"selectedIds", "1"}},
       "invalid args `selectedIds` for command `apply_changes`: invalid type: string \"1\", "
       "expected a sequence"},
      {"apply_changes",
       {{"root", "/tmp"}, {"options", opts}, {"selectedIds", {1, "2"}}},
       "invalid args `selectedIds` for command `apply_changes`: invalid type: string \"2\", "
       "expected u32"},
      {"apply_changes",
       {{"root", "/tmp"}, {"options", opts}, {"selectedIds", {1.5}}},
       "invalid args `selectedIds` for command `apply_changes`: invalid type: floating point "
       "`1.5`, expected u32"},
      {"apply_changes",
       {{"root", "/tmp"}, {"options", opts}, {"selectedIds", {-1}}},
       "invalid args `selectedIds` for command `apply_changes`: invalid value: integer `-1`, "
       "expected u32"},
      {"apply_changes",
       {{"root", "/tmp"}, {"options", opts}, {"selectedIds", {4294967296}}},
       "invalid args `selectedIds` for command `apply_changes`: invalid value: integer "
       "`4294967296`, expected u32"},
      // As the bridge reads the call's text: too large for 64 bits, still an
      // integer out of range, not a float.
      {"apply_changes",
       {{"root", "/tmp"},
        {"options", opts},
        {"selectedIds", wide_ids("[1,123456789012345678901234567890]")}},
       "invalid args `selectedIds` for command `apply_changes`: invalid value: integer "
       "`123456789012345678901234567890`, expected u32"},
  };
  // A handled name returns true even when decoding fails, and answers exactly once.
  for (const auto& c : cases) {
    int answers = 0;
    CommandReply reply = std::string();
    EXPECT_TRUE(dispatch_command(Env::system(), {c.command,
                                                 c.args,
                                                 [&](CommandReply r) {
                                                   reply = std::move(r);
                                                   ++answers;
                                                 },
                                                 {}}))
        << c.args.dump();
    EXPECT_EQ(answers, 1) << c.args.dump();
    EXPECT_EQ(failure_text(reply), c.error) << c.args.dump();
  }
}

// A blank root and an empty id list decode fine and fail inside the scan and apply steps; their
// texts, accents included, arrive verbatim.
TEST(DispatchTest, CommandErrorsReachThePageUnchanged) {
  EXPECT_EQ(failure_text(invoke_command(Env::system(), "scan_folder",
                                        {{"root", " "}, {"options", page_options()}})),
            "Indica una ruta local válida.");
  ScopedTempDir dir;
  EXPECT_EQ(
      failure_text(invoke_command(
          Env::system(), "apply_changes",
          {{"root", dir.str()}, {"options", page_options()}, {"selectedIds", json::array()}})),
      "No hay elementos seleccionados para procesar.");
}

TEST(DispatchTest, ScanAndApplyAnswerWithTheirResults) {
  ScopedTempDir dir;
  ScopedTempDir cwd;
  ScopedCurrentDir in_cwd(cwd.path());
  // The space becomes an underscore under spaceMode underscore, so the scan suggests a_b.txt.
  write_file(dir.path() / "a b.txt", "ab");
  // Extra keys are ignored; options may come as an array in declared order.
  const CommandReply scanned =
      invoke_command(Env::system(), "scan_folder",
                     {{"root", dir.str()}, {"options", page_options()}, {"extra", {1, 2}}});
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  const json result = json::parse(*scanned);
  EXPECT_EQ(result["root"], dir.str());
  ASSERT_EQ(result["items"].size(), 1u);
  EXPECT_EQ(result["items"][0]["suggestedName"], "a_b.txt");
  // The reply's key order is fixed: root is the first key in the text.
  EXPECT_TRUE(scanned->starts_with("{\"root\":"));

  // The same options as positional values in declared field order.
  const json as_array =
      json::array({"preserve", false, false, false, false, "underscore", "auto", "auto", 120});
  EXPECT_TRUE(
      invoke_command(Env::system(), "scan_folder", {{"root", dir.str()}, {"options", as_array}})
          .ok());

  // Repeated ids reach the apply step, which moves the entry once.
  const CommandReply applied = invoke_command(
      Env::system(), "apply_changes",
      {{"root", dir.str()}, {"options", page_options()}, {"selectedIds", {1, 1}}, {"x", 0}});
  ASSERT_TRUE(applied.ok()) << applied.error();
  const json apply_result = json::parse(*applied);
  // Ids {1, 1} give one applied entry: the single file moved once.
  EXPECT_EQ(apply_result["appliedCount"], 1);
  // Key order of the apply reply is fixed: counts first, then the applied list.
  EXPECT_TRUE(
      applied->starts_with("{\"appliedCount\":1,\"failedCount\":0,\"applied\":[{"
                           "\"type\":\"file\",\"from\":"));
}

// The real environment with a chooser that answers at once with a given
// folder ("" for a cancelled dialog) and keeps the window it was lent.
class FakeChooser : public EnvWrapper {
 public:
  // Wraps the system environment so only the chooser is replaced.
  explicit FakeChooser(std::string folder)
      : EnvWrapper(Env::system()), folder_(std::move(folder)) {}
  int asked = 0;
  std::string window_id;

  // Records each call and the lent window's native id, then returns the fixed folder without
  // opening a dialog.
  FolderSelection choose_folder(const CallerWindow& window) override {
    ++asked;
    window_id = window.native_id;
    return {folder_};
  }

 private:
  std::string folder_;
};

TEST(DispatchTest, SelectFolderIgnoresItsArguments) {
  struct Case {
    const char* label;
    std::string chosen;
    json args;
    std::string reply;
  } cases[] = {
      {"chosen folder, arguments of any kind",
       "/home/ana/Mis fotos",
       {{"root", 5}, {"anything", json::array()}},
       "{\"root\":\"/home/ana/Mis fotos\"}"},
      {"cancelled chooser", "", {{"root", "/tmp"}}, "{\"root\":\"\"}"},
      {"no arguments, a name that needs escaping", "/a \"b\"\\c", json(),
       "{\"root\":\"/a \\\"b\\\"\\\\c\"}"},
  };
  for (const auto& c : cases) {
    FakeChooser chooser(c.chosen);
    // Any arguments, even null json(), are accepted; the reply depends only on the chooser's
    // folder, with quotes and backslashes escaped in the JSON.
    const CommandReply reply = invoke_command(chooser, "select_folder", c.args);
    ASSERT_TRUE(reply.ok()) << c.label << ": " << reply.error();
    EXPECT_EQ(*reply, c.reply) << c.label;
    // The chooser is asked exactly once per call, whatever the arguments.
    EXPECT_EQ(chooser.asked, 1) << c.label;
  }
}

// The window that the shell lends a call reaches the chooser, so that the
// dialog is attached to it.
TEST(DispatchTest, SelectFolderLendsTheCallersWindowToTheChooser) {
  FakeChooser chooser("/x");
  int answers = 0;
  EXPECT_TRUE(dispatch_command(chooser, {"select_folder",
                                         json::object(),
                                         [&](CommandReply reply) {
                                           EXPECT_EQ(*reply, "{\"root\":\"/x\"}");
                                           ++answers;
                                         },
                                         {"4194311", nullptr}}));
  EXPECT_EQ(answers, 1);
  // The chooser saw the caller's window, not the empty one invoke_command lends.
  EXPECT_EQ(chooser.window_id, "4194311");
}

}  // namespace
}  // namespace clarimo
