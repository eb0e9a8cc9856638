// One call of the page as it crosses from the window's command bridge to the
// back end: the command's name, its argument object and the way to answer.
// The bridge and the dispatcher both speak it; neither knows the other.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace clarimo {

// What the window lends a command that shows a window of its own (the folder
// dialog): its native id, so that the dialog is attached and modal to it, and
// the wait that keeps the window drawing and answering while the dialog runs.
// Empty (no id, no wait): the dialog stands alone and the call blocks.
struct CallerWindow {
  std::string native_id;
  process::ProcessWait* wait = nullptr;  // owned by the window's side
};

// What the page gets back: a success value (the result record as JSON text)
// or a failure value (JSON text of a string: the error the page shows).
struct CommandReply {
  bool success = false;
  std::string json;
};

struct Invocation {
  std::string command;
  nlohmann::json args;                        // the argument object the page passed
  std::function<void(CommandReply)> respond;  // called at most once
  CallerWindow window;                        // the shell's own data for the call
};

// Takes one call of the page; returns false when the name is not its own
// (the bridge then answers with command_not_found_text).
using CommandHandler = std::function<bool(Invocation)>;

// The bridge's answer to a name that no handler takes: "Command {} not found".
std::string command_not_found_text(std::string_view command);

}  // namespace clarimo
