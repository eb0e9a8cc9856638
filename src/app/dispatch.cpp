/*
 * Turns a named call with JSON arguments into a reply for the page. dispatch_command hands the
 * invocation to run_command, which matches the name exactly, decodes root, options and selectedIds
 * in that order, stops at the first argument that fails, and runs the scan or apply step. Every
 * failure text passes through failure(), which writes it as a JSON string, so the page receives
 * JSON either way. Memory shortages thrown while a command runs become a failure reply instead of
 * escaping. invoke_command wraps dispatch_command with a capturing respond callback, so callers
 * get the reply as a return value.
 */
#include "app/dispatch.hpp"

#include <new>
#include <stdexcept>
#include <vector>

#include "core/apply.hpp"
#include "core/json_writer.hpp"
#include "core/options_decoder.hpp"
#include "core/scan.hpp"
#include "platform/fs.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;

// Looks up one argument by its exact key; fails with the bridge's argument
// text.
Result<const json*> find_argument(const json& args, std::string_view command,
                                  std::string_view key) {
  // Arguments that are not an object (null, an array, a string) have no keys, so every lookup on
  // them fails as a missing key, not as a type error.
  if (args.is_object()) {
    auto it = args.find(std::string(key));
    if (it != args.end()) return &*it;
  }
  // The detail is wrapped twice: a missing root for scan_folder gives "invalid args `root` for
  // command `scan_folder`: command scan_folder missing required key root".
  return Result<const json*>::failure(
      invalid_args_text(key, command, missing_key_text(command, key)));
}

Result<std::string> decode_root(const json& args, std::string_view command) {
  const auto v = find_argument(args, command, "root");
  if (!v.ok()) return Result<std::string>::failure(v.error());
  // Null and numbers are rejected here; invalid_type renders the value, e.g. 5 gives "invalid
  // type: integer `5`, expected a string". A blank string passes and is left to the command
  // itself.
  if (!(*v)->is_string())
    return Result<std::string>::failure(
        invalid_args_text("root", command, invalid_type(**v, "a string")));
  return (*v)->get<std::string>();
}

Result<Options> decode_options(const json& args, std::string_view command) {
  const auto v = find_argument(args, command, "options");
  if (!v.ok()) return Result<Options>::failure(v.error());
  // The accepted shapes of options are decided by read_options_argument; its error text is only
  // prefixed with the key and the command.
  auto options = read_options_argument(**v);
  if (!options.ok())
    return Result<Options>::failure(invalid_args_text("options", command, options.error()));
  return options;
}

Result<std::vector<std::uint32_t>> decode_ids(const json& args, std::string_view command) {
  using Ids = Result<std::vector<std::uint32_t>>;
  const auto v = find_argument(args, command, "selectedIds");
  if (!v.ok()) return Ids::failure(v.error());
  if (!(*v)->is_array())
    return Ids::failure(invalid_args_text("selectedIds", command, invalid_type(**v, "a sequence")));
  std::vector<std::uint32_t> ids;
  ids.reserve((*v)->size());
  // The first element that is not a u32 fails the whole list; duplicates are kept as given and
  // reach apply_changes in order.
  for (const json& element : **v) {
    auto id = read_u32(element);
    if (!id.ok()) return Ids::failure(invalid_args_text("selectedIds", command, id.error()));
    ids.push_back(*id);
  }
  return ids;
}

// write_json_string quotes and escapes the message, so the page always parses a failure as a JSON
// string.
CommandReply failure(const std::string& text) {
  std::string out;
  write_json_string(out, text);
  return CommandReply::failure(std::move(out));
}

template <typename T, typename Writer>
CommandReply reply_from(const Result<T>& result, Writer writer) {
  // A failed result never reaches the writer; a success is serialised by the command's own writer.
  if (!result.ok()) return failure(result.error());
  return writer(*result);
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(detail);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

namespace {

// Runs the command of that name into `reply`; false for a name that is not
// a command's.
bool run_command(Env& env, const Invocation& invocation, CommandReply& reply) {
  const std::string& command = invocation.command;
  const json& args = invocation.args;
  if (command == "select_folder") {
    // select_folder reads no arguments: the chooser gets only the caller's window, and its
    // selection, empty when cancelled, is written as the reply.
    reply = write_folder_selection(env.choose_folder(invocation.window));
    return true;
  }
  if (command == "scan_folder") {
    auto root = decode_root(args, command);
    // The comma expression sets the reply and still returns true: the name was a command's, so the
    // bridge must not answer it as unknown.
    if (!root.ok()) return reply = failure(root.error()), true;
    auto options = decode_options(args, command);
    if (!options.ok()) return reply = failure(options.error()), true;
    reply = reply_from(scan_folder_table(env, *root, *options), write_scan_table);
    return true;
  }
  if (command == "apply_changes") {
    auto root = decode_root(args, command);
    if (!root.ok()) return reply = failure(root.error()), true;
    auto options = decode_options(args, command);
    if (!options.ok()) return reply = failure(options.error()), true;
    // Decoding runs root, options, selectedIds, so a call missing several keys reports root first.
    auto ids = decode_ids(args, command);
    if (!ids.ok()) return reply = failure(ids.error()), true;
    reply = reply_from(apply_changes(env, *root, *options, *ids), write_apply_result);
    return true;
  }
  // Unknown names leave reply untouched.
  return false;
}

}  // namespace

bool dispatch_command(Env& env, Invocation invocation) {
  // Starts as an empty success; it is only sent when handled is true.
  CommandReply reply = std::string();
  bool handled = false;
  try {
    handled = run_command(env, invocation, reply);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the command built its records or its reply: it
    // ends with the system's text for that, and what it built is released
    // on the way out, so that the window and the next command go on.
    reply = failure(fs::out_of_memory_text());
    handled = true;
  } catch (const std::length_error&) {
    // A container asked to grow beyond what it can hold: the same shortage.
    reply = failure(fs::out_of_memory_text());
    handled = true;
  }
  // respond is called at most once, only for handled names, and after any caught shortage has
  // replaced the reply.
  if (handled) invocation.respond(std::move(reply));
  return handled;
}

CommandReply invoke_command(Env& env, const std::string& command, const json& args, bool* matched) {
  CommandReply reply = std::string();
  bool answered = false;
  // The invocation's last field is left empty, so no window is lent to the chooser.
  const bool handled = dispatch_command(env, {command,
                                              args,
                                              [&](CommandReply r) {
                                                reply = std::move(r);
                                                answered = true;
                                              },
                                              {}});
  if (matched) *matched = handled;
  // The same not-found text the bridge uses, so callers cannot tell invoke_command from a real
  // call.
  if (!handled) return failure(command_not_found_text(command));
  // Covers a handled call that never invoked respond.
  if (!answered) return failure("command " + command + " gave no answer");
  return reply;
}

}  // namespace clarimo
