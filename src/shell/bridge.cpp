#include "shell/bridge.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <deque>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <vector>

#include "shell/app_address.hpp"

namespace clarimo {
namespace {

constexpr const char* kChannel = "clarimo";
constexpr const char* kTokenHeader = "X-Clarimo-Token";
constexpr const char* kRefusal = "the command bridge answers only Clarimo's own pages";
// The longest a call waits for the window to draw: a window that draws
// nothing (minimised, not yet shown) still gets its answers.
constexpr guint kFrameWaitMs = 250;

// Runs at document start, before the page's own scripts, so it captures
// fetch, the response readers and the JSON functions before page code could
// replace them. The call is posted as JSON text with the token in a header;
// a success answers with the result's JSON, a failure with its plain text.
// The post waits for the page's next two frames: the second begins only once
// the first, holding whatever the page changed before calling, has reached
// the window. A hidden page draws no frames: a timer stands in for them.
constexpr const char* kBridgeScriptTemplate = R"JS((() => {
  'use strict';
  if (typeof window.fetch !== 'function') return;
  const send = window.fetch.bind(window);
  const frame = window.requestAnimationFrame.bind(window);
  const later = window.setTimeout.bind(window);
  const apply = Reflect.apply;
  const status = Object.getOwnPropertyDescriptor(Response.prototype, 'status').get;
  const readJson = Response.prototype.json;
  const readText = Response.prototype.text;
  const then = Promise.prototype.then;
  const stringify = JSON.stringify;
  const token = '@TOKEN@';
  const address = '@ADDRESS@';
  const text = (error) =>
    error !== null && typeof error === 'object' && 'message' in error
      ? String(error.message) : String(error);
  const drawn = () => new Promise((resolve) => {
    frame(() => frame(resolve));
    later(resolve, @FRAME_WAIT_MS@);
  });
  const read = (response) => apply(status, response, []) === 200
    ? apply(readJson, response, [])
    : apply(then, apply(readText, response, []), [(message) => { throw message; }]);
  const post = (body) => apply(then, drawn(), [() => send(address, {
    method: 'POST', headers: { '@HEADER@': token }, body, credentials: 'omit',
  })]);
  const invoke = (cmd, args) => {
    let body;
    try {
      body = stringify({ cmd: String(cmd), args: args === undefined ? null : args });
    } catch (error) {
      return Promise.reject(text(error));
    }
    return apply(then, apply(then, post(body), [read]), [undefined, (error) => {
      throw text(error);
    }]);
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

// The text inside a failure value: the dispatcher's failures are JSON strings.
std::string failure_text(const std::string& json_text) {
  auto value = nlohmann::json::parse(json_text, nullptr, false);
  if (value.is_string()) return value.get<std::string>();
  return json_text;
}

// Answers `request` with `body` (taken over, not copied) as its content.
void finish(WebKitURISchemeRequest* request, int status, const char* content_type,
            std::string body) {
  auto* owner = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owner->data(), owner->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string text) {
  finish(request, status, "text/plain; charset=utf-8", std::move(text));
}

// The request's body in full; empty when it has none.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[65536];
  for (;;) {
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

// How often an open dialog's windows are looked for, to attach them.
constexpr guint kAttachPollMs = 30;

// The process id that GDK writes on its windows, or 0.
long window_process(Display* display, Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1) {
      pid = *reinterpret_cast<long*>(data);
    }
    XFree(data);
  }
  return pid;
}

// The dialog's wait: a nested main loop that goes on drawing the window and
// answering the window manager until the dialog's program has output.
//
// zenity's folder chooser does not honour its own --attach, so while it is
// open its top-level windows (found by their process id, also below a window
// manager's frames) are made transient for the program's window here.
class DialogWait : public process::ProcessWait {
 public:
  void set_parent(unsigned long xid) { parent_ = xid; }

  void started(int process_id) override {
    process_ = process_id;
    attached_.clear();
  }

  bool until_readable(std::span<const int> descriptors) override {
    if (given_up_) return false;
    attach();
    const guint attach_timer =
        parent_ && process_ ? g_timeout_add(kAttachPollMs, on_attach_timer, this) : 0;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::vector<GSource*> sources;
    for (const int fd : descriptors) {
      GSource* source =
          g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
      g_source_set_callback(source, G_SOURCE_FUNC(+[](int, GIOCondition, gpointer data) {
                              g_main_loop_quit(static_cast<GMainLoop*>(data));
                              return G_SOURCE_CONTINUE;
                            }),
                            loop, nullptr);
      g_source_attach(source, nullptr);
      sources.push_back(source);
    }
    loop_ = loop;
    g_main_loop_run(loop);
    loop_ = nullptr;
    if (attach_timer) g_source_remove(attach_timer);
    for (GSource* source : sources) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    g_main_loop_unref(loop);
    return !given_up_;
  }

  bool open() const { return loop_ != nullptr; }

  static gboolean on_attach_timer(gpointer self) {
    static_cast<DialogWait*>(self)->attach();
    return G_SOURCE_CONTINUE;
  }

  void attach() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (!parent_ || !process_ || !gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    gdk_x11_display_error_trap_push(gdk_display);  // the dialog's windows may go meanwhile
    Window root = 0, parent = 0;
    Window* tops = nullptr;
    unsigned int top_count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &tops, &top_count)) {
      for (unsigned int i = 0; i < top_count; ++i) {
        consider(display, tops[i]);
        Window* inner = nullptr;
        unsigned int inner_count = 0;
        if (XQueryTree(display, tops[i], &root, &parent, &inner, &inner_count)) {
          for (unsigned int j = 0; j < inner_count; ++j) consider(display, inner[j]);
          if (inner) XFree(inner);
        }
      }
      if (tops) XFree(tops);
    }
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
  }

  void consider(Display* display, Window window) {
    if (attached_.count(window) || window_process(display, window) != process_) return;
    XSetTransientForHint(display, window, parent_);
    attached_.insert(window);
  }

  void give_up() {
    given_up_ = true;
    if (loop_) g_main_loop_quit(loop_);
  }

 private:
  GMainLoop* loop_ = nullptr;  // while a dialog is open
  bool given_up_ = false;
  unsigned long parent_ = 0;  // the program's window
  long process_ = 0;          // the dialog's program
  std::set<Window> attached_;
};

}  // namespace

struct Bridge::State : std::enable_shared_from_this<Bridge::State> {
  WebKitWebView* view = nullptr;
  CommandHandler handler;
  // A secret of this run, known only to the injected script: a frame of
  // another origin inside our page can post to the bridge's address, but
  // cannot read the script's closure, so its requests lack the token.
  std::string token;
  std::deque<WebKitURISchemeRequest*> queue;  // each holds a reference
  bool running = false;                       // a call is between its start and its answer
  GdkFrameClock* clock = nullptr;             // while waiting for the window to draw
  gulong after_paint = 0;
  guint frame_timer = 0;
  guint ready_idle = 0;
  DialogWait dialog;

  ~State() {
    stop_waiting();
    if (ready_idle) g_source_remove(ready_idle);
    for (WebKitURISchemeRequest* request : queue) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the window closed");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      g_object_unref(request);
    }
  }

  void stop_waiting() {
    if (after_paint) g_signal_handler_disconnect(clock, after_paint);
    if (clock) g_object_unref(clock);
    if (frame_timer) g_source_remove(frame_timer);
    clock = nullptr;
    after_paint = 0;
    frame_timer = 0;
  }

  // Arms the wait for the window's next drawn frame before the next call
  // runs. Never runs a call itself: a call that answers at once must not
  // start the next one inside it.
  void pump() {
    if (running || queue.empty() || clock || frame_timer || ready_idle) return;
    GdkFrameClock* frame_clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
    if (frame_clock) {
      clock = GDK_FRAME_CLOCK(g_object_ref(frame_clock));
      after_paint = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), this);
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    }
    frame_timer = g_timeout_add(kFrameWaitMs, on_frame_timer, this);
  }

  static void on_after_paint(GdkFrameClock*, gpointer self) { static_cast<State*>(self)->drawn(); }

  static gboolean on_frame_timer(gpointer self) {
    auto* state = static_cast<State*>(self);
    state->frame_timer = 0;
    state->drawn();
    return G_SOURCE_REMOVE;
  }

  // The frame is drawn: the call runs once the frame clock's own work is done
  // and the drawing has gone to the display.
  void drawn() {
    stop_waiting();
    if (!ready_idle) ready_idle = g_idle_add(on_ready, this);
  }

  static gboolean on_ready(gpointer self) {
    auto* state = static_cast<State*>(self);
    state->ready_idle = 0;
    gdk_display_flush(gdk_display_get_default());
    state->run_next();
    return G_SOURCE_REMOVE;
  }

  CallerWindow caller_window() {
    CallerWindow window;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GdkWindow* native = top ? gtk_widget_get_window(top) : nullptr;
    dialog.set_parent(0);
    if (native && GDK_IS_X11_WINDOW(native)) {
      const unsigned long xid = gdk_x11_window_get_xid(native);
      window.native_id = std::to_string(xid);
      dialog.set_parent(xid);
    }
    window.wait = &dialog;
    return window;
  }

  void run_next();
  void answered();
};

namespace {

// One call between its start and its answer. The responder holds it; when
// the last responder goes without having answered, the call answers that
// the command gave none.
struct Call {
  std::weak_ptr<Bridge::State> state;
  WebKitURISchemeRequest* request = nullptr;
  std::string command;
  bool answered = false;

  Call(std::weak_ptr<Bridge::State> owner, WebKitURISchemeRequest* taken, std::string name)
      : state(std::move(owner)), request(taken), command(std::move(name)) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    if (!answered) answer_text("command " + command + " gave no answer");
    g_object_unref(request);
  }

  void answer(CommandReply reply) {
    if (answered) return;
    if (!reply.success) return answer_text(failure_text(reply.json));
    answered = true;
    finish(request, 200, "application/json", std::move(reply.json));
    done();
  }

  void answer_text(std::string text) {
    if (answered) return;
    answered = true;
    finish_text(request, 400, std::move(text));
    done();
  }

  void done() {
    if (auto owner = state.lock()) owner->answered();
  }
};

}  // namespace

void Bridge::State::answered() {
  running = false;
  pump();
}

void Bridge::State::run_next() {
  if (running || queue.empty()) return;
  WebKitURISchemeRequest* request = queue.front();
  queue.pop_front();

  // Only our own page, led by this run's token, reaches a command; a
  // request that says it comes from elsewhere does not, token or not.
  const char* page = webkit_web_view_get_uri(view);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* sent_token = headers ? soup_message_headers_get_one(headers, kTokenHeader) : nullptr;
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!page || !is_app_address(page) || !sent_token || token != sent_token ||
      (origin && !is_app_address(origin)) || !method || g_strcmp0(method, "POST") != 0) {
    finish_text(request, 403, kRefusal);
    g_object_unref(request);
    pump();
    return;
  }

  running = true;
  const std::string body = read_body(request);
  nlohmann::json call;
  std::string unreadable;
  try {
    call = nlohmann::json::parse(body);
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
      unreadable = "the command bridge cannot read the call: no command name";
    }
  } catch (const nlohmann::json::parse_error& e) {
    // JSON.stringify writes a lone surrogate as an escape that is no text.
    unreadable = std::string("the command bridge cannot read the call: ") + e.what();
  }
  const std::string command = unreadable.empty() ? call["cmd"].get<std::string>() : "";
  auto pending = std::make_shared<Call>(weak_from_this(), request, command);
  if (!unreadable.empty()) {
    pending->answer_text(unreadable);
    return;
  }

  Invocation invocation;
  invocation.command = command;
  // Arguments that are not an object count as none: the dispatcher then
  // reports the first missing key.
  const auto& args = call["args"];
  invocation.args = args.is_object() ? args : nlohmann::json::object();
  invocation.respond = [pending](CommandReply reply) { pending->answer(std::move(reply)); };
  invocation.window = caller_window();
  bool handled = false;
  try {
    handled = handler(std::move(invocation));
  } catch (const std::bad_alloc&) {
    throw;  // out of memory stops the process, as everywhere in the program
  } catch (const std::exception& e) {
    // An exception must not unwind through GLib's C frames.
    pending->answer_text("command " + command + " failed: " + e.what());
    return;
  }
  if (!handled) pending->answer_text(command_not_found_text(command));
}

Bridge::Bridge(WebKitUserContentManager* manager, WebKitWebView* view, CommandHandler handler)
    : state_(std::make_shared<State>()), manager_(manager) {
  state_->view = view;
  state_->handler = std::move(handler);
  state_->token = random_token();
  // WebKit's message channel is in every page and frame the view shows; the
  // bridge does not use it, and refuses whatever is posted to it.
  signal_id_ =
      g_signal_connect(manager_, "script-message-with-reply-received::clarimo",
                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*,
                                      WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                         webkit_script_message_reply_return_error_message(reply, kRefusal);
                         return TRUE;
                       }),
                       nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kChannel,
                                                                         nullptr);
  std::string source = kBridgeScriptTemplate;
  replace_all(source, "@TOKEN@", state_->token);
  replace_all(source, "@ADDRESS@", std::string("app://main") + kBridgePath);
  replace_all(source, "@HEADER@", kTokenHeader);
  replace_all(source, "@FRAME_WAIT_MS@", std::to_string(kFrameWaitMs));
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

void Bridge::take(WebKitURISchemeRequest* request) {
  state_->queue.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  state_->pump();
}

bool Bridge::dialog_open() const { return state_->dialog.open(); }

void Bridge::give_up_dialogs() { state_->dialog.give_up(); }

}  // namespace clarimo
