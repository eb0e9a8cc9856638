// clarimo-invoke CMD 'ARGS_JSON': runs one command through the dispatcher as
// the page's bridge would and prints the reply. ARGS_JSON given as `-` is read
// from standard input: the ids of a large selection do not fit in one
// command-line argument (128 KiB on Linux, 32,767 characters on Windows). Exit 0 for a success
// value, 1 for a failure value (printed as the JSON string it is), 2 when no command matches the
// name or the arguments are not JSON.
#include "clarimo_invoke.hpp"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/dispatch.hpp"

namespace clarimo {

int run_invoke_tool(const std::vector<std::string>& args) {
  // The reply of a large scan is tens of megabytes, written by one call
  // without a stdio buffer: allocating that buffer would be the first sizeable
  // allocation after the scan's many small frees, and would pay for sorting
  // them all out.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (args.empty() || args.size() > 2) {
    std::cerr << "usage: clarimo-invoke COMMAND ['ARGS_JSON' | -]\n";
    return 2;
  }
  nlohmann::json json_args = nlohmann::json::object();
  if (args.size() == 2) {
    const std::string text =
        args[1] == "-" ? std::string(std::istreambuf_iterator<char>(std::cin), {}) : args[1];
    Result<nlohmann::json> read = read_call_json(text);
    if (!read.ok()) {
      std::cerr << "clarimo-invoke: the arguments are not JSON: " << read.error() << "\n";
      return 2;
    }
    json_args = std::move(*read);
  }
  bool matched = false;
  const CommandReply reply = invoke_command(Env::system(), args[0], json_args, &matched);
  const std::string& out = reply.ok() ? *reply : reply.error();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  if (!matched) return 2;
  return reply.ok() ? 0 : 1;
}

}  // namespace clarimo
