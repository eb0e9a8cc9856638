// The command bridge: the script object injected into the app's pages and
// the message handler behind it that hands each call to the command handler.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/invocation.hpp"

namespace clarimo {

// The global name of the frozen object whose invoke(cmd, args) calls a
// command: a Promise that resolves with the parsed JSON result or rejects
// with the error text (a string).
inline constexpr const char* kBridgeGlobal = "clarimoHost";

class Bridge {
 public:
  // `view` is the one web view whose address decides whether a call comes
  // from the app's own pages. Both must outlive the bridge.
  Bridge(WebKitUserContentManager* manager, WebKitWebView* view, CommandHandler handler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  WebKitUserContentManager* manager_;
  WebKitWebView* view_;
  CommandHandler handler_;
  // A secret of this run, known only to the injected script: a frame of
  // another origin inside our page can reach the message channel, but
  // cannot read the script's closure, so its messages lack the token.
  std::string token_;
  gulong signal_id_ = 0;
};

}  // namespace clarimo
