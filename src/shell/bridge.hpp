// The command bridge: the script object injected into the app's pages and
// the message handler behind it that hands each call to the command handler.
//
// Calls run one at a time, in the order they arrive, on the thread of the
// window's event loop, each only after the window has drawn the page's last
// frame, so that what the page shows before calling (a busy state, a new
// tick) is on screen while the command works.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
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
  // from the app's own pages, and whose window is lent to commands that
  // open dialogs. Both must outlive the bridge.
  Bridge(WebKitUserContentManager* manager, WebKitWebView* view, CommandHandler handler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // True while a command shows a dialog of its own, modal to the window.
  bool dialog_open() const;

  // Ends the wait of an open dialog (its program is ended): the program is
  // closing.
  void give_up_dialogs();

  struct State;

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer state);

  std::shared_ptr<State> state_;
  WebKitUserContentManager* manager_;
  gulong signal_id_ = 0;
};

}  // namespace clarimo
