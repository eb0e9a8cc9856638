// The decoding of the `options` argument of a command, and the error texts of
// a decoder that it shares with the other arguments.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/records.hpp"
#include "platform/result.hpp"

namespace clarimo {

// The record from a map (fields by key, other keys ignored) or a sequence
// (fields in declared order). Fails with the decoder's error text, for
// example "missing field `caseMode`". The modes are decoded from any text, a
// text that names none as the mode the scan puts in its place
// (case_mode_from_text and the like); `numberPadding` from any JSON value,
// as the padding width it asks for: a number as it is (one above 32 bits
// cut to its low 32 bits), a text of digits with at most one leading "+"
// up to 4294967295 read, "auto" as 1, and 2 for anything else.
Result<Options> read_options_argument(const nlohmann::json& value);

// "invalid type: {found}, expected {expected}", the found value as a decoder
// shows it: "null", "boolean `true`", "integer `3`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// Reads a JSON integer 0..4294967295; otherwise fails with the error text of
// the expectation "u32".
Result<std::uint32_t> read_u32(const nlohmann::json& value);

}  // namespace clarimo
