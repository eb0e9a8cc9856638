#include "shell/app_address.hpp"

#include <glib.h>

#include <string>

namespace clarimo {

bool is_app_address(std::string_view uri) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  // Parsing lower-cases the scheme; hosts are compared as written, and a
  // user or port part makes a different origin.
  const bool ours = scheme && g_ascii_strcasecmp(scheme, kAppScheme) == 0 && host &&
                    g_strcmp0(host, kAppHost) == 0 && !g_uri_get_userinfo(parsed) &&
                    g_uri_get_port(parsed) == -1;
  g_uri_unref(parsed);
  return ours;
}

}  // namespace clarimo
