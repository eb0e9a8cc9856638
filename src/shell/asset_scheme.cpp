/*
 * Answers the web view's requests for the "app" scheme. Each request's address is checked, its
 * path is looked up in the page files, and the file's bytes go back as a 200 response with the
 * content type set twice. A refused address or a missed lookup ends the request as a not-found
 * error instead.
 */
#include "shell/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "shell/app_address.hpp"

namespace clarimo {
namespace {

// Wrong hosts and missing files alike end as a not-found I/O error carrying `message`. The request
// is finished here, so callers return right after.
void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* pages = static_cast<const PageFiles*>(user_data);
  // WebKit calls the handler for every host of the scheme: only app://main/
  // is ours.
  if (!is_app_address(webkit_uri_scheme_request_get_uri(request))) {
    finish_with_error(request, "only app://main/ is served");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is looked up as the empty path.
  auto file = (*pages)(path ? path : "");
  if (!file) {
    finish_with_error(request, "the page files are damaged");
    return;
  }
  // The bytes move into a heap vector whose deleter runs when the GBytes goes, so the data
  // outlives this call without being copied.
  auto* bytes_owner = new std::vector<std::uint8_t>(std::move(file->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      bytes_owner->data(), bytes_owner->size(),
      [](gpointer owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); }, bytes_owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  const std::string& content_type = file->content_type;

  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // Without the header fetch() sees no Content-Type, whatever the type above says.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);

  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// The cast only fits GLib's untyped user data; on_app_request reads the pages back as const.
void register_asset_scheme(WebKitWebContext* context, const PageFiles* pages) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request,
                                         const_cast<PageFiles*>(pages), nullptr);
}

}  // namespace clarimo
