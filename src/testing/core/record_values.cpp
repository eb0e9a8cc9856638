/*
 * Turns options and applied or failed items into JSON values, and reads item lists back. Writing
 * walks the option field table or builds small objects. Reading passes each list element through
 * read_texts, which takes an object keyed by name or a string array of fixed length, then turns
 * the first text into an entry kind.
 */
#include "testing/core/record_values.hpp"

#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "core/option_fields.hpp"

namespace clarimo {

using json = nlohmann::json;

namespace {

// The texts of one element, in field order, or nothing when the element does
// not hold exactly those texts.
template <std::size_t N>
std::optional<std::array<std::string, N>> read_texts(const json& element,
                                                     const std::array<const char*, N>& keys) {
  // Filled in key order; returned only once every key has given a string.
  std::array<std::string, N> texts;
  // Object form: members are found by key, so their order does not matter, and members beyond the
  // keys are not looked at.
  if (element.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      const auto found = element.find(keys[i]);
      if (found == element.end()) return std::nullopt;
      const json& value = *found;
      if (!value.is_string()) return std::nullopt;
      texts[i] = value.get_ref<const std::string&>();
    }
    return texts;
  }
  // Array form: the length must be exactly N, so a four-element array gives nothing for the three
  // keys of an applied item.
  if (element.is_array() && element.size() == N) {
    for (std::size_t i = 0; i < N; ++i) {
      const json& value = element[i];
      if (!value.is_string()) return std::nullopt;
      texts[i] = value.get_ref<const std::string&>();
    }
    return texts;
  }
  return std::nullopt;
}

}  // namespace

json options_to_value(const Options& o) {
  json v = json::object();
  // Each field holds a pointer to an Options member in a variant. Visiting it yields that pointer
  // with its own type, so enum members are written as their mode text and all others as plain JSON
  // values.
  for (const OptionField& field : kOptionFields)
    std::visit(
        [&](auto member) {
          const auto& value = o.*member;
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

std::vector<AppliedItem> read_applied_items(const json& list) {
  std::vector<AppliedItem> items;
  if (!list.is_array()) return items;
  static constexpr std::array<const char*, 3> kKeys = {"type", "from", "to"};
  for (const json& element : list) {
    auto texts = read_texts(element, kKeys);
    // One bad element throws away the items already read, not just itself.
    if (!texts) return {};
    const auto kind = entry_kind_from_text((*texts)[0]);
    if (!kind) return {};
    items.push_back({*kind, std::move((*texts)[1]), std::move((*texts)[2])});
  }
  return items;
}

std::vector<FailedItem> read_failed_items(const json& list) {
  std::vector<FailedItem> items;
  if (!list.is_array()) return items;
  static constexpr std::array<const char*, 4> kKeys = {"type", "from", "to", "error"};
  for (const json& element : list) {
    auto texts = read_texts(element, kKeys);
    if (!texts) return {};
    const auto kind = entry_kind_from_text((*texts)[0]);
    if (!kind) return {};
    items.push_back(
        {*kind, std::move((*texts)[1]), std::move((*texts)[2]), std::move((*texts)[3])});
  }
  return items;
}

}  // namespace clarimo
