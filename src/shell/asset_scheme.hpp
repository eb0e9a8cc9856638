// Serves the page files to the web view under app://main/.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/host.hpp"

namespace clarimo {

// Registers the "app" scheme on `context`. Requests for the host "main" are
// answered by `pages` from their path alone, with the content type both as
// the response's type and in its headers; requests for any other host fail.
// `pages` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const PageFiles* pages);

}  // namespace clarimo
