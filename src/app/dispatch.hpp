// The one command handler through which every call of the page reaches the
// back end, and the texts with which the command bridge answers calls that
// the handler does not take.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/invocation.hpp"

namespace clarimo {

// Recognises select_folder, scan_folder and apply_changes (exact,
// case-sensitive), decodes their arguments, runs the command synchronously in
// `env` (its folder chooser, scan_folder_table, apply_changes) and answers
// through `respond`; returns true. For any other name it answers nothing and
// returns false: the bridge then answers with command_not_found_text.
bool dispatch_command(Env& env, Invocation invocation);

// The answers to arguments that do not decode, as the bridge gives them
// (its answer to an unknown name, command_not_found_text, is beside Invocation).
// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);
// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);

// Runs one call as the bridge would: the dispatcher's reply, or the bridge's
// failure value when the name matches no command. `matched` tells the two
// apart for callers that care (the command tool's exit code).
CommandReply invoke_command(Env& env, const std::string& command, const nlohmann::json& args,
                            bool* matched = nullptr);

}  // namespace clarimo
