// The two ways through the naming rules behind `suggest_name` and
// `normalize_stem`. The general road runs every rule as written, pass by pass
// on scalar values, and takes any text. The fast road reads the stem's bytes
// once into a small buffer on the stack and writes the result straight into
// the caller's string: no UTF-32 text and no allocation beyond the result.
// Both give the same result wherever the fast road answers; the public
// functions try the fast road and fall back to the general one. Declared here
// for the two public functions and for the tests that hold the roads to each
// other; nothing else calls them.
//
// Where the fast road answers: a stem (and, for `suggest_name`, an extension)
// of valid UTF-8 of at most `kFastRoadMaxBytes` bytes whose result holds no
// "KEEP" in any letter case. Every character is read as a representative with
// the same behaviour under every rule: an ASCII character as itself, white
// space as " ", a folded letter as its base letter, a combining mark as
// nothing, a C1 control as DEL and anything else as one "other" code that no
// rule names. The placeholders of the protected letters all hold "KEEP", and
// a placeholder-like text that the name itself carries (or that the rules
// join together) can only take effect where the result holds "KEEP": there
// the fast road hands the name to the general road.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/naming.hpp"
#include "core/records.hpp"

namespace clarimo::naming_roads {

// Longer stems and extensions (no file system allows such names) take the
// general road.
inline constexpr std::size_t kFastRoadMaxBytes = 1024;

// The general road: `normalize_stem` and `suggest_name` by every rule as
// written, on any text.
std::string normalize_stem_general(std::string_view stem, const Options& options);
SuggestedName suggest_name_general(std::string_view name, bool is_folder, const Options& options);

// The fast road for a stem: appends the normalised stem to `out` and returns
// true; or returns false, with `out` as it was, where it cannot decide the
// result exactly. Reserves room for `room_after` more bytes, so that a caller
// that appends them afterwards allocates once.
bool append_normalized_stem_fast(std::string_view stem, const Options& options,
                                 std::size_t room_after, std::string& out);

// The fast road for a whole name: fills `result` and returns true; or returns
// false (with `result` unspecified) where it cannot decide the result exactly.
bool suggest_name_fast(std::string_view name, bool is_folder, const Options& options,
                       SuggestedName& result);

// What both roads do once the stem is normalised: `result.name` holds the
// normalised stem on entry and the proposed name on return (the fallback stem,
// the length limit, the device names, the dotted `extension`, which is already
// cleaned), and `result.lengthTrimmed` is set.
void finish_suggested_name(std::string_view extension, bool is_folder, std::uint32_t max_length,
                           SuggestedName& result);

}  // namespace clarimo::naming_roads
