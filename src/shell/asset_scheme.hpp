// Serves the page files to the web view under app://main/.
#pragma once

#include <webkit2/webkit2.h>

#include "app/asset_table.hpp"

namespace clarimo {

// Registers the "app" scheme on `context`. Requests for the host "main" are
// answered from `assets` by their path alone (see serve_request), with the
// content type both as the response's type and in its headers; requests for
// any other host fail. `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable* assets);

}  // namespace clarimo
