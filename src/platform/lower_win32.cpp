// No ICU reaches the Windows build: it lowers with the table generated from
// the build machine's ICU, so that both platforms give the same names.
#include "platform/lower_table.hpp"
#include "platform/text.hpp"

namespace clarimo::text {

std::string unicode_lower(std::string_view utf8) { return lower_with_table(utf8); }

}  // namespace clarimo::text
