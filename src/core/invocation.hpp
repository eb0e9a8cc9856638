// One call of the page as it crosses from the window's command bridge to the
// back end: the command's name, its argument object and the way to answer.
// The bridge and the dispatcher both speak it; neither knows the other.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "platform/result.hpp"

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
// or a failure, whose text is the failure value (JSON text of a string: the
// error the page shows).
using CommandReply = Result<std::string>;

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

// The JSON value of a call's text, read as nlohmann::json::parse reads it,
// except for an integer written with more digits than 64 bits hold: the
// library would take the nearest float, which a decoder cannot tell from a
// number written with a fraction or an exponent; it is kept as its digits
// instead (see wide_integer_digits). Fails with the library's error text.
Result<nlohmann::json> read_call_json(std::string_view text);

// The digits (with a leading "-" for a negative one) of an integer too large
// for 64 bits, as read_call_json keeps it; nothing for every other value.
std::optional<std::string_view> wide_integer_digits(const nlohmann::json& value);

}  // namespace clarimo
