// Stem normalisation: turns the stem of a name (the name without its
// extension) into the stem of the proposed name. Accented Latin letters are
// folded, a bracketed number, a comma and a version marker such as "v2" are
// rewritten, the characters Windows forbids and control characters are
// replaced, and the text is then written with "_" or "-" for spaces (with the
// letter case of `caseMode` and padded digit runs) or in the title-compact
// form. Pure functions; no state between calls.
#pragma once

#include <string>
#include <string_view>

#include "core/records.hpp"

namespace clarimo {

// The normalised stem of the UTF-8 text `stem` under normalised `options`
// (`caseMode`, `spaceMode`, `effectiveNumberPadding`). The result holds only
// ASCII letters, ASCII digits, "-" and "_", and may be empty.
std::string normalize_stem(std::string_view stem, const Options& options);

// `text` with the accented Latin letters of a fixed table folded to their
// ASCII base letters and the combining marks (U+0300-U+036F, U+1AB0-U+1AFF,
// U+1DC0-U+1DFF, U+20D0-U+20FF, U+FE20-U+FE2F) removed. No Unicode
// decomposition: a letter outside the table is kept as it is.
std::u32string fold_accents(std::u32string_view text);

}  // namespace clarimo
