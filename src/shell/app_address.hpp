// The one application-local address under which the page files are served,
// app://main/, and the test of whether an address or origin belongs to it.
#pragma once

#include <string_view>

namespace clarimo {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "main";
inline constexpr const char* kAppRoot = "app://main/";

// True when `uri` is an absolute address with the scheme "app" and the host
// "main" (compared as URI parsing normalises them); false for anything else,
// malformed text included.
bool is_app_address(std::string_view uri);

}  // namespace clarimo
