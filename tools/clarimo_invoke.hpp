// The command tool's work, apart from its entry point: each system starts
// programs with its own kind of arguments.
#pragma once

#include <string>
#include <vector>

namespace clarimo {

// Runs clarimo-invoke on its arguments as UTF-8 texts (the command name and,
// optionally, the arguments' JSON; the program name not included), printing
// the reply, and returns the exit code.
int run_invoke_tool(const std::vector<std::string>& args);

}  // namespace clarimo
