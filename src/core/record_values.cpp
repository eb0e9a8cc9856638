/*
 * Builds JSON maps from records. options_to_value walks kOptionFields, so each field is written
 * under its key; the item values write their kind as text.
 */
#include "core/record_values.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include "core/option_fields.hpp"

namespace clarimo {

using json = nlohmann::json;

json options_to_value(const Options& o) {
  json v = json::object();
  for (const OptionField& field : kOptionFields)
    std::visit(
        [&](auto member) {
          const auto& value = o.*member;
          // Modes are written as their mode_text names; bools and u32 values go in as JSON
          // booleans and numbers.
          if constexpr (std::is_enum_v<std::decay_t<decltype(value)>>) {
            v[std::string(field.key)] = std::string(mode_text(value));
          } else {
            v[std::string(field.key)] = value;
          }
        },
        field.member);
  return v;
}

json applied_item_to_value(const AppliedItem& item) {
  return json{{"type", entry_kind_text(item.type)}, {"from", item.from}, {"to", item.to}};
}

json failed_item_to_value(const FailedItem& item) {
  return json{{"type", entry_kind_text(item.type)},
              {"from", item.from},
              {"to", item.to},
              {"error", item.error}};
}

}  // namespace clarimo
