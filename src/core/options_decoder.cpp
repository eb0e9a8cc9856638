#include "core/options_decoder.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <variant>

#include "core/invocation.hpp"
#include "core/option_fields.hpp"

namespace clarimo {
namespace {

using json = nlohmann::json;

// "struct Options": the expectation text of the record in decoding errors.
constexpr std::string_view kOptionsExpected = "struct Options";

// A float as the decoder's messages show it: the shortest digits that read
// back to the same value, in plain positional notation, with ".0" added to an
// integral value.
std::string format_float(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  std::array<char, 64> buf{};
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
  (void)ec;
  std::string sci(buf.data(), end);
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e_pos = sci.find('e');
  std::string digits = sci.substr(0, e_pos);
  const int exponent = std::stoi(sci.substr(e_pos + 1));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // digits = d1 d2 ... dn, value = 0.d1...dn * 10^(exponent + 1)
  const int point = exponent + 1;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
          digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

// A text in double quotation marks, with the escapes a debugging print uses.
std::string quote_for_message(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char b[16];
          std::snprintf(b, sizeof b, "\\u{%x}", c);
          out += b;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

// How a JSON value reads in a type error.
std::string describe_json_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + format_float(v.get<double>()) + "`";
    case json::value_t::string:
      return "string " + quote_for_message(v.get<std::string>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      if (const auto digits = wide_integer_digits(v))
        return "integer `" + std::string(*digits) + "`";
      return "byte array";
    case json::value_t::discarded:
      return "null";
  }
  return "null";
}

// The field that a key names; nullopt for any other key.
std::optional<std::size_t> options_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kOptionFields.size(); ++i)
    if (kOptionFields[i].key == key) return i;
  return std::nullopt;
}

// Digits with at most one leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_padding_text(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The padding width that a `numberPadding` value asks for in mode "manual",
// before the cap: a number as it is (a 64-bit one cut to its low 32 bits), a
// text of digits read, "auto" 1, and 2 for a negative number or anything
// else.
std::uint32_t requested_padding(const json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    return n < 0 ? 2 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(n));
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "auto") return 1;
    return parse_padding_text(s).value_or(2);
  }
  return 2;
}

void set_mode(CaseMode& mode, const std::string& text) { mode = case_mode_from_text(text); }
void set_mode(SpaceMode& mode, const std::string& text) { mode = space_mode_from_text(text); }
void set_mode(NumberPaddingMode& mode, const std::string& text) {
  mode = number_padding_mode_from_text(text);
}

// Checks one value against its field and stores it.
Result<void> set_field(Options& o, const OptionField& field, const json& v) {
  return std::visit(
      [&](auto member) -> Result<void> {
        auto& target = o.*member;
        using Value = std::decay_t<decltype(target)>;
        if constexpr (std::is_enum_v<Value>) {
          if (!v.is_string()) return Result<void>::failure(invalid_type(v, "a string"));
          set_mode(target, v.get_ref<const std::string&>());
        } else if constexpr (std::is_same_v<Value, bool>) {
          if (!v.is_boolean()) return Result<void>::failure(invalid_type(v, "a boolean"));
          target = v.get<bool>();
        } else {
          static_assert(std::is_same_v<Value, std::uint32_t>);
          if (field.any_value) {
            target = requested_padding(v);
            return {};
          }
          auto n = read_u32(v);
          if (!n.ok()) return Result<void>::failure(n.error());
          target = *n;
        }
        return {};
      },
      field.member);
}

// The index of the first required field at or after `index`, or the number
// of fields when none is: where an array that ends before `index` is found
// short, the fields between defaulting.
constexpr std::size_t first_required_from(std::size_t index) {
  while (index < kOptionFields.size() && !kOptionFields[index].required) ++index;
  return index;
}

// The shortest array that decodes: the fields after the last required one
// default.
constexpr std::size_t kShortestArray = [] {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kOptionFields.size(); ++i)
    if (kOptionFields[i].required) n = i + 1;
  return n;
}();

// The array form's error texts count these lengths (the fields: two
// required, three defaulting booleans, four required, one defaulting): a
// change of the table changes the replies to short arrays.
static_assert(kOptionFields.size() == 10 && kShortestArray == 9 && first_required_from(0) == 0 &&
              first_required_from(1) == 1 && first_required_from(2) == 5 &&
              first_required_from(5) == 5 && first_required_from(8) == 8);

Result<Options> read_options_map(const json& object) {
  Options o;
  std::array<bool, kOptionFields.size()> given{};
  // nlohmann's object is a std::map: iteration is in byte order of the keys,
  // so the first faulty value reported is the one whose key sorts first.
  for (const auto& [key, value] : object.items()) {
    const auto field = options_field_index(key);
    if (!field) continue;
    if (auto set = set_field(o, kOptionFields[*field], value); !set.ok())
      return Result<Options>::failure(set.error());
    given[*field] = true;
  }
  for (std::size_t field = 0; field < kOptionFields.size(); ++field) {
    if (kOptionFields[field].required && !given[field])
      return Result<Options>::failure("missing field `" + std::string(kOptionFields[field].key) +
                                      "`");
  }
  return o;
}

Result<Options> read_options_seq(const json& array) {
  Options o;
  const std::size_t n = array.size();
  for (std::size_t i = 0; i < std::min(n, kOptionFields.size()); ++i) {
    if (auto set = set_field(o, kOptionFields[i], array[i]); !set.ok())
      return Result<Options>::failure(set.error());
  }
  const std::string short_array =
      ", expected struct Options with " + std::to_string(kOptionFields.size()) + " elements";
  if (n < kShortestArray)
    return Result<Options>::failure("invalid length " + std::to_string(first_required_from(n)) +
                                    short_array);
  if (n > kOptionFields.size())
    return Result<Options>::failure("invalid length " + std::to_string(n) +
                                    ", expected fewer elements in array");
  return o;
}

}  // namespace

std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

Result<std::uint32_t> read_u32(const json& v) {
  // Written as an integer, it is out of range however large, as the ones
  // that 64 bits hold.
  if (wide_integer_digits(v))
    return Result<std::uint32_t>::failure("invalid value: " + describe_json_value(v) +
                                          ", expected u32");
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > 0xFFFFFFFFull)
      return Result<std::uint32_t>::failure("invalid value: " + describe_json_value(v) +
                                            ", expected u32");
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < 0 || n > 0xFFFFFFFFll)
      return Result<std::uint32_t>::failure("invalid value: " + describe_json_value(v) +
                                            ", expected u32");
    return static_cast<std::uint32_t>(n);
  }
  return Result<std::uint32_t>::failure(invalid_type(v, "u32"));
}

Result<Options> read_options_argument(const json& value) {
  if (value.is_object()) return read_options_map(value);
  if (value.is_array()) return read_options_seq(value);
  return Result<Options>::failure(invalid_type(value, kOptionsExpected));
}

}  // namespace clarimo
