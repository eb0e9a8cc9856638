#include "shell/bridge.hpp"

#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <random>

#include "shell/app_address.hpp"

namespace clarimo {
namespace {

constexpr const char* kChannel = "clarimo";

// Runs at document start, before the page's own scripts, so it captures the
// channel and the JSON functions before page code could replace them. The
// call travels as the token, a line feed and the call as JSON text; the
// answer comes back as JSON text (a success) or as an Error whose message is
// the plain text (a failure).
constexpr const char* kBridgeScriptTemplate = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.@CHANNEL@;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const token = '@TOKEN@';
  const text = (error) =>
    error !== null && typeof error === 'object' && 'message' in error
      ? String(error.message) : String(error);
  const invoke = (cmd, args) => {
    let message;
    try {
      message = token + '\n' +
        stringify({ cmd: String(cmd), args: args === undefined ? null : args });
    } catch (error) {
      return Promise.reject(text(error));
    }
    return post(message).then((reply) => parse(reply), (error) => { throw text(error); });
  };
  Object.defineProperty(window, '@GLOBAL@', {
    value: Object.freeze({ invoke: Object.freeze(invoke) }),
    writable: false, enumerable: false, configurable: false,
  });
})();
)JS";

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string random_token() {
  std::random_device device;
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    std::uint32_t word = device();
    for (int j = 0; j < 8; ++j, word >>= 4) token.push_back(kHex[word & 15]);
  }
  return token;
}

void reply_error(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// The text inside a failure value: the dispatcher's failures are JSON strings.
std::string failure_text(const std::string& json_text) {
  auto value = nlohmann::json::parse(json_text, nullptr, false);
  if (value.is_string()) return value.get<std::string>();
  return json_text;
}

}  // namespace

Bridge::Bridge(WebKitUserContentManager* manager, WebKitWebView* view, CommandHandler handler)
    : manager_(manager), view_(view), handler_(std::move(handler)), token_(random_token()) {
  signal_id_ = g_signal_connect(manager_, "script-message-with-reply-received::clarimo",
                                G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kChannel,
                                                                         nullptr);
  std::string source = kBridgeScriptTemplate;
  replace_all(source, "@CHANNEL@", kChannel);
  replace_all(source, "@TOKEN@", token_);
  replace_all(source, "@GLOBAL@", kBridgeGlobal);
  // The allow-list keeps the object out of every page that is not ours.
  const char* allow[] = {"app://main/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
}

Bridge::~Bridge() {
  if (signal_id_) g_signal_handler_disconnect(manager_, signal_id_);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<Bridge*>(self)->handle(message, reply);
  return TRUE;  // every call is answered, at once
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  // window.webkit.messageHandlers exists in every page and frame the view
  // shows; only calls from our own page, led by this run's token, go on.
  const char* page = webkit_web_view_get_uri(view_);
  std::string text;
  if (jsc_value_is_string(message)) {
    char* chars = jsc_value_to_string(message);
    text = chars;
    g_free(chars);
  }
  const std::string lead = token_ + "\n";
  if (!page || !is_app_address(page) || text.compare(0, lead.size(), lead) != 0) {
    reply_error(reply, "the command bridge answers only Clarimo's own pages");
    return;
  }
  Result<nlohmann::json> read = read_call_json(std::string_view(text).substr(lead.size()));
  if (!read.ok()) {
    // JSON.stringify writes a lone surrogate as an escape that is no text.
    reply_error(reply, "the command bridge cannot read the call: " + read.error());
    return;
  }
  nlohmann::json& call = *read;
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    reply_error(reply, "the command bridge cannot read the call: no command name");
    return;
  }

  Invocation invocation;
  invocation.command = call["cmd"].get<std::string>();
  // Arguments that are not an object count as none: the dispatcher then
  // reports the first missing key.
  const auto& args = call["args"];
  invocation.args = args.is_object() ? args : nlohmann::json::object();
  JSCContext* js = jsc_value_get_context(message);
  bool answered = false;
  invocation.respond = [&](CommandReply answer) {
    if (answered) return;
    answered = true;
    if (answer.success) {
      JSCValue* value = jsc_value_new_string(js, answer.json.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      reply_error(reply, failure_text(answer.json));
    }
  };
  const std::string command = invocation.command;
  bool handled = false;
  try {
    handled = handler_(std::move(invocation));
  } catch (const std::bad_alloc&) {
    throw;  // the dispatcher answers a command that ran out; here it stops the process
  } catch (const std::exception& e) {
    // An exception must not unwind through WebKit's C frames.
    if (!answered) reply_error(reply, "command " + command + " failed: " + e.what());
    return;
  }
  if (!handled) {
    reply_error(reply, command_not_found_text(command));
  } else if (!answered) {
    reply_error(reply, "command " + command + " gave no answer");
  }
}

}  // namespace clarimo
