#include "shell/bridge.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <vector>

#include "shell/app_address.hpp"
#include "shell/page_extension.hpp"

namespace clarimo {
namespace {

constexpr const char* kChannel = "clarimo";
constexpr const char* kRefusal = "the command bridge answers only Clarimo's own pages";
// The longest a call waits for the window to draw: a window that draws
// nothing (minimised, not yet shown) still gets its answers.
constexpr guint kFrameWaitMs = 250;

// Runs at document start, before the page's own scripts, so it captures the
// channel, the page extension's function and the JSON functions before page
// code could replace them, and takes the extension's function away from the
// page. The call travels as the token, a line feed and the call as JSON
// text. A success comes back as the number of an answer that the page
// extension holds, whose JSON text the script takes with the token; a
// failure as an Error whose message is the plain text. The call is posted
// after the page's next two frames: the second begins only once the first,
// holding whatever the page changed before calling, has reached the window.
// A hidden page draws no frames: a timer stands in for them.
constexpr const char* kBridgeScriptTemplate = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.@CHANNEL@;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const take = window.@TAKE@;
  delete window.@TAKE@;
  const frame = window.requestAnimationFrame.bind(window);
  const later = window.setTimeout.bind(window);
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const decoder = new TextDecoder();
  const decode = TextDecoder.prototype.decode;
  const token = '@TOKEN@';
  const text = (error) =>
    error !== null && typeof error === 'object' && 'message' in error
      ? String(error.message) : String(error);
  const drawn = () => new Promise((resolve) => {
    frame(() => frame(resolve));
    later(resolve, @FRAME_WAIT_MS@);
  });
  const invoke = (cmd, args) => {
    let message;
    try {
      message = token + '\n' +
        stringify({ cmd: String(cmd), args: args === undefined ? null : args });
    } catch (error) {
      return Promise.reject(text(error));
    }
    const sent = apply(then, drawn(), [() => post(message)]);
    const taken = (number) => {
      try {
        const answer = take(token, number);
        return parse(typeof answer === 'string' ? answer : apply(decode, decoder, [answer]));
      } catch (error) {
        throw text(error);
      }
    };
    return apply(then, sent, [taken, (error) => { throw text(error); }]);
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

// A call of the page that waits for its turn: its text (the token and line
// feed taken off) and the reply it is owed, in the engine that carried it.
struct Message {
  std::string call;
  WebKitScriptMessageReply* reply = nullptr;  // a reference of its own
  JSCContext* js = nullptr;                   // likewise

  void release() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (js) g_object_unref(js);
    reply = nullptr;
    js = nullptr;
  }
};

}  // namespace

struct Bridge::State : std::enable_shared_from_this<Bridge::State> {
  WebKitWebView* view = nullptr;
  CommandHandler handler;
  // A secret of this run, known only to the injected script: a frame of
  // another origin inside our page can reach the message channel, but
  // cannot read the script's closure, so its messages lack the token.
  std::string token;
  std::deque<Message> queue;
  std::uint64_t answers = 0;       // numbers the answers handed to the page extension
  bool running = false;            // a call is between its start and its answer
  GdkFrameClock* clock = nullptr;  // while waiting for the window to draw
  gulong after_paint = 0;
  guint frame_timer = 0;
  guint ready_idle = 0;
  DialogWait dialog;

  ~State() {
    stop_waiting();
    if (ready_idle) g_source_remove(ready_idle);
    for (Message& message : queue) message.release();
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

// A file in memory that holds `bytes`, or -1 with errno set.
int memory_file(const std::string& bytes) {
  const int fd = memfd_create("clarimo-answer", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      close(fd);
      errno = error;
      return -1;
    }
    at += static_cast<std::size_t>(wrote);
  }
  return fd;
}

// One call between its start and its answer. The responder holds it; when
// the last responder goes without having answered, the call answers that
// the command gave none.
//
// A success travels to the page extension in the web process as a file in
// memory, and the page's promise gets the number under which the extension
// holds it, once the extension has said that it does: the answer's text
// never becomes a string of this process's JavaScript engine.
struct Call : std::enable_shared_from_this<Call> {
  std::weak_ptr<Bridge::State> state;
  Message message;
  std::string command;
  bool answered = false;
  std::uint64_t number = 0;  // of the answer that the page extension holds

  Call(std::weak_ptr<Bridge::State> owner, Message taken, std::string name)
      : state(std::move(owner)), message(std::move(taken)), command(std::move(name)) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    if (!answered) answer_text("command " + command + " gave no answer");
    message.release();
  }

  void answer(CommandReply reply) {
    if (answered) return;
    if (!reply.ok()) return answer_text(failure_text(reply.error()));
    auto owner = state.lock();
    if (!owner) return answer_text("command " + command + " gave no answer");
    const int fd = memory_file(*reply);
    if (fd < 0) {
      return answer_text("the command bridge cannot hold the answer of command " + command + ": " +
                         std::strerror(errno));
    }
    answered = true;
    number = ++owner->answers;
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    WebKitUserMessage* out = webkit_user_message_new_with_fd_list(
        kAnswerMessage, g_variant_new("(st)", owner->token.c_str(), number), fds);
    g_object_unref(fds);
    auto* held = new std::shared_ptr<Call>(shared_from_this());
    webkit_web_view_send_message_to_page(owner->view, out, nullptr, on_taken, held);
  }

  // The page extension's reply: it holds the answer, or it could not take it.
  static void on_taken(GObject* view, GAsyncResult* result, gpointer data) {
    std::shared_ptr<Call> call = std::move(*static_cast<std::shared_ptr<Call>*>(data));
    delete static_cast<std::shared_ptr<Call>*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (reply) {
      g_object_unref(reply);
      JSCValue* value = jsc_value_new_number(call->message.js, static_cast<double>(call->number));
      webkit_script_message_reply_return_value(call->message.reply, value);
      g_object_unref(value);
    } else {
      const std::string why = error ? error->message : "no reply";
      g_printerr("Clarimo: the page extension did not take the answer of command %s (%s)\n",
                 call->command.c_str(), why.c_str());
      webkit_script_message_reply_return_error_message(
          call->message.reply, ("the command bridge cannot hand the answer of command " +
                                call->command + " to the page: " + why)
                                   .c_str());
    }
    if (error) g_error_free(error);
    call->done();
  }

  void answer_text(const std::string& text) {
    if (answered) return;
    answered = true;
    webkit_script_message_reply_return_error_message(message.reply, text.c_str());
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
  Message message = queue.front();
  queue.pop_front();
  running = true;
  Result<nlohmann::json> read = read_call_json(message.call);
  std::string unreadable;
  if (!read.ok()) {
    // JSON.stringify writes a lone surrogate as an escape that is no text.
    unreadable = "the command bridge cannot read the call: " + read.error();
  } else if (!read->is_object() || !read->contains("cmd") || !(*read)["cmd"].is_string()) {
    unreadable = "the command bridge cannot read the call: no command name";
  }
  nlohmann::json call = read.ok() ? std::move(*read) : nlohmann::json();
  const std::string command = unreadable.empty() ? call["cmd"].get<std::string>() : "";
  auto pending = std::make_shared<Call>(weak_from_this(), message, command);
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
    throw;  // the dispatcher answers a command that ran out; here it stops the process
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
  signal_id_ = g_signal_connect(manager_, "script-message-with-reply-received::clarimo",
                                G_CALLBACK(on_message), state_.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kChannel,
                                                                         nullptr);
  std::string source = kBridgeScriptTemplate;
  replace_all(source, "@CHANNEL@", kChannel);
  replace_all(source, "@TOKEN@", state_->token);
  replace_all(source, "@FRAME_WAIT_MS@", std::to_string(kFrameWaitMs));
  replace_all(source, "@GLOBAL@", kBridgeGlobal);
  replace_all(source, "@TAKE@", kTakeAnswerGlobal);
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
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<State*>(data);
  // window.webkit.messageHandlers exists in every page and frame the view
  // shows; only calls from our own page, led by this run's token, go on.
  const char* page = webkit_web_view_get_uri(state->view);
  std::string text;
  if (jsc_value_is_string(message)) {
    char* chars = jsc_value_to_string(message);
    text = chars;
    g_free(chars);
  }
  const std::string lead = state->token + "\n";
  if (!page || !is_app_address(page) || text.compare(0, lead.size(), lead) != 0) {
    webkit_script_message_reply_return_error_message(reply, kRefusal);
    return TRUE;
  }
  Message waiting;
  waiting.call = text.substr(lead.size());
  waiting.reply = webkit_script_message_reply_ref(reply);
  waiting.js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  state->queue.push_back(std::move(waiting));
  state->pump();
  return TRUE;  // answered once the call has had its turn
}

bool Bridge::dialog_open() const { return state_->dialog.open(); }

void Bridge::give_up_dialogs() { state_->dialog.give_up(); }

}  // namespace clarimo
