// clarimo-test-host: the program with WebKit's automation allowed when it is
// started with "--automation" (as WebKitWebDriver starts its browser), so
// that tests can drive the real page, bridge and dispatcher over WebDriver.
// Without the flag it behaves as the program.
//
// With CLARIMO_HOLD_ANSWERS set to a path, every command's answer is held
// while a file exists at that path and goes to the page once it is removed:
// a test sees what the page shows while a command works. While an answer is
// held, the file at that path + ".held" names its command.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/dispatch.hpp"
#include "program/program.hpp"

namespace {

struct HeldAnswer {
  std::string gate;
  std::function<void(clarimo::CommandReply)> respond;
  clarimo::CommandReply reply;
};

std::string held_marker(const std::string& gate) { return gate + ".held"; }

gboolean release_when_open(gpointer data) {
  auto* held = static_cast<HeldAnswer*>(data);
  if (g_file_test(held->gate.c_str(), G_FILE_TEST_EXISTS)) return G_SOURCE_CONTINUE;
  g_remove(held_marker(held->gate).c_str());
  held->respond(std::move(held->reply));
  delete held;
  return G_SOURCE_REMOVE;
}

clarimo::CommandHandler holding(std::string gate) {
  return [gate](clarimo::Invocation invocation) {
    auto respond = std::move(invocation.respond);
    invocation.respond = [gate, respond,
                          command = invocation.command](clarimo::CommandReply reply) {
      if (!g_file_test(gate.c_str(), G_FILE_TEST_EXISTS)) return respond(std::move(reply));
      g_file_set_contents(held_marker(gate).c_str(), command.c_str(), -1, nullptr);
      g_timeout_add(20, release_when_open, new HeldAnswer{gate, respond, std::move(reply)});
    };
    return clarimo::dispatch_command(clarimo::Env::system(), std::move(invocation));
  };
}

}  // namespace

int main(int argc, char** argv) {
  clarimo::StartupOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  const char* gate = g_getenv("CLARIMO_HOLD_ANSWERS");
  if (gate && *gate) return clarimo::start_up(options, holding(gate));
  return clarimo::start_up(options);
}
