// clarimo-invoke CMD 'ARGS_JSON': runs one command through the dispatcher as
// the page's bridge would and prints the reply. Exit 0 for a success value,
// 1 for a failure value (printed as the JSON string it is), 2 when no command
// matches the name or the arguments are not JSON.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "app/dispatch.hpp"

int main(int argc, char** argv) {
  // The reply of a large scan is tens of megabytes, written by one call
  // without a stdio buffer: allocating that buffer would be the first sizeable
  // allocation after the scan's many small frees, and would pay for sorting
  // them all out.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: clarimo-invoke COMMAND ['ARGS_JSON']\n";
    return 2;
  }
  nlohmann::json args = nlohmann::json::object();
  if (argc == 3) {
    try {
      args = nlohmann::json::parse(argv[2]);
    } catch (const nlohmann::json::parse_error& e) {
      std::cerr << "clarimo-invoke: the arguments are not JSON: " << e.what() << "\n";
      return 2;
    }
  }
  bool matched = false;
  const clarimo::CommandReply reply = clarimo::invoke_command(argv[1], args, &matched);
  std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
  std::fputc('\n', stdout);
  if (!matched) return 2;
  return reply.success ? 0 : 1;
}
