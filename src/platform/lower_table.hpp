// Unicode lower-case without ICU at run time, for the Windows build: a table
// of the full default lower-case mappings and of the Cased and Case_Ignorable
// properties, generated at build time from the build machine's ICU, with the
// final-sigma rule in code.
#pragma once

#include <string>
#include <string_view>

namespace clarimo::text {

// The same result as ICU's root-locale lower-case of the whole text (the
// contract of unicode_lower): full mappings, and a capital sigma that ends a
// word becomes the final sigma. The input is sanitized first; the result is
// valid UTF-8.
std::string lower_with_table(std::string_view utf8);

}  // namespace clarimo::text
