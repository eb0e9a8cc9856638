// The web-process side of the command bridge: a library that WebKit loads
// into the process that shows the app's pages. The host sends each command's
// answer here as a file descriptor holding its JSON bytes; the bridge script
// takes it with the bridge's token, as a string or as bytes that it decodes.
// So the answer never becomes a value of the host's own JavaScript engine,
// and here it becomes one string, which JSON.parse reads once.
//
// It links WebKit's web-process library and nothing of the program.
#include "shell/page_extension.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

// By the bridge's token and the answer's number: the file descriptor with
// the answer's bytes, until the page takes them. Answers that no page took
// go when the main frame shows a new document.
std::map<std::pair<std::string, std::uint64_t>, int>& held_answers() {
  static auto* answers = new std::map<std::pair<std::string, std::uint64_t>, int>();
  return *answers;
}

void forget_all() {
  for (auto& [key, fd] : held_answers()) close(fd);
  held_answers().clear();
}

// True when every byte is ASCII: then the UTF-8 text is its own Latin-1
// form, and the string that JavaScriptCore makes from it keeps one byte a
// character.
bool all_ascii(const unsigned char* bytes, std::size_t size) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    if (word & kHighBits) return false;
  }
  for (; at < size; ++at) {
    if (bytes[at] & 0x80) return false;
  }
  return true;
}

// A new Uint8Array with the mapped bytes. An ArrayBuffer over the mapping
// itself (jsc_value_new_array_buffer) stopped the process on an assertion of
// JavaScriptCore's: the bytes are copied into the array's own memory.
JSCValue* new_byte_array(JSCContext* js, const void* bytes, std::size_t size) {
  JSCValue* array = jsc_value_new_typed_array(js, JSC_TYPED_ARRAY_UINT8, size);
  if (!array) return nullptr;
  gsize length = 0;
  void* data = jsc_value_typed_array_get_data(array, &length);
  if (size) std::memcpy(data, bytes, size);
  return array;
}

// The answer for the bridge script, from the descriptor's bytes: text of
// ASCII alone as a string made straight from them (one copy of the bytes);
// any other as a Uint8Array, which the script decodes with TextDecoder, as
// that keeps text of one byte a character (Latin-1) in one byte, which
// JSON.parse reads faster, where a string made from UTF-8 here takes two.
// Null when the bytes cannot be read.
JSCValue* answer_value(JSCContext* js, int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < 0) return nullptr;
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return jsc_value_new_string(js, "");
  // All pages mapped at once, rather than by a fault for each as it is read.
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  JSCValue* value = nullptr;
  if (all_ascii(static_cast<const unsigned char*>(mapped), size)) {
    GBytes* bytes = g_bytes_new_static(mapped, size);
    value = jsc_value_new_string_from_bytes(js, bytes);
    g_bytes_unref(bytes);
  } else {
    value = new_byte_array(js, mapped, size);
  }
  munmap(mapped, size);
  return value;
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), clarimo::kAnswerMessage) != 0) {
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(st)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    return FALSE;  // the host hears that the answer was not taken
  }
  const char* token = nullptr;
  guint64 number = 0;
  g_variant_get(parameters, "(&st)", &token, &number);
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a descriptor of its own
  if (fd < 0) return FALSE;
  auto [at, added] = held_answers().emplace(std::make_pair(std::string(token), number), fd);
  if (!added) {
    close(at->second);
    at->second = fd;
  }
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(clarimo::kAnswerMessage, nullptr));
  return TRUE;
}

// take(token, number): the answer's JSON text, once (see answer_value).
JSCValue* take_answer(GPtrArray* args, gpointer) {
  JSCContext* js = jsc_context_get_current();
  if (args->len == 2) {
    auto* token = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
    auto* number = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
    if (jsc_value_is_string(token) && jsc_value_is_number(number)) {
      char* token_text = jsc_value_to_string(token);
      const double n = jsc_value_to_double(number);
      std::pair<std::string, std::uint64_t> key(token_text, 0);
      g_free(token_text);
      if (n >= 0 && n < 9007199254740992.0) key.second = static_cast<std::uint64_t>(n);
      auto found = held_answers().find(key);
      if (found != held_answers().end() && static_cast<double>(key.second) == n) {
        const int fd = found->second;
        held_answers().erase(found);
        JSCValue* value = answer_value(js, fd);
        close(fd);
        if (value) return value;
        jsc_context_throw(js, "the command bridge cannot read the answer");
        return nullptr;
      }
    }
  }
  jsc_context_throw(js, "the command bridge holds no such answer");
  return nullptr;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                              gpointer) {
  if (webkit_frame_is_main_frame(frame)) forget_all();
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(js);
  JSCValue* take = jsc_value_new_function_variadic(
      js, clarimo::kTakeAnswerGlobal, G_CALLBACK(take_answer), nullptr, nullptr, JSC_TYPE_VALUE);
  // Configurable, so that the bridge script can take it away from the page.
  jsc_value_object_define_property_data(global, clarimo::kTakeAnswerGlobal,
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, take);
  g_object_unref(take);
  g_object_unref(global);
  g_object_unref(js);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
