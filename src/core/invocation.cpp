#include "core/invocation.hpp"

#include <cstdint>
#include <vector>

namespace clarimo {
namespace {

using json = nlohmann::json;

// A binary value never comes out of JSON text, so one of this subtype holding
// the digits stands for such an integer without taking any JSON value's
// place.
constexpr std::uint8_t kWideIntegerSubtype = 'W';

bool is_integer_literal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Builds the value as the library's own reader does, but for the numbers
// that it hands over as floats while they were written as integers.
class CallReader final : public nlohmann::json_sax<json> {
 public:
  explicit CallReader(json& out) : dom_(out, false) {}

  bool null() override { return dom_.null(); }
  bool boolean(bool value) override { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) override { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) override { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) override {
    if (!is_integer_literal(text)) return dom_.number_float(value, text);
    binary_t digits(std::vector<std::uint8_t>(text.begin(), text.end()), kWideIntegerSubtype);
    return dom_.binary(digits);
  }
  bool string(string_t& value) override { return dom_.string(value); }
  bool binary(binary_t& value) override { return dom_.binary(value); }
  bool start_object(std::size_t size) override { return dom_.start_object(size); }
  bool key(string_t& value) override { return dom_.key(value); }
  bool end_object() override { return dom_.end_object(); }
  bool start_array(std::size_t size) override { return dom_.start_array(size); }
  bool end_array() override { return dom_.end_array(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::string error_;
};

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

Result<json> read_call_json(std::string_view text) {
  json value;
  CallReader reader(value);
  if (!json::sax_parse(text.begin(), text.end(), &reader))
    return Result<json>::failure(reader.error());
  return value;
}

std::optional<std::string_view> wide_integer_digits(const json& value) {
  if (!value.is_binary()) return std::nullopt;
  const json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kWideIntegerSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace clarimo
