#include "core/run_record.hpp"

#include <array>
#include <optional>

namespace clarimo {
namespace {

using json = nlohmann::json;

// The texts of one element, in field order, or nothing when the element does
// not hold exactly those texts.
template <std::size_t N>
std::optional<std::array<std::string, N>> read_texts(const json& element,
                                                     const std::array<const char*, N>& keys) {
  std::array<std::string, N> texts;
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

std::string run_record_file_name(std::uint64_t unix_seconds) {
  return "rename-log-" + std::to_string(unix_seconds) + ".json";
}

json build_run_record(const std::vector<AppliedItem>& applied,
                      const std::vector<FailedItem>& failed, const Options& options,
                      const std::string& root) {
  json applied_list = json::array();
  for (const AppliedItem& item : applied) applied_list.push_back(applied_item_to_value(item));
  json failed_list = json::array();
  for (const FailedItem& item : failed) failed_list.push_back(failed_item_to_value(item));
  json record = json::object();
  record["applied"] = std::move(applied_list);
  record["failed"] = std::move(failed_list);
  record["options"] = options_to_value(options);
  record["root"] = root;
  return record;
}

EncodedRecord encode_run_record(const json& record) {
  EncodedRecord encoded;
  try {
    encoded.bytes = record.dump(2);
  } catch (const json::exception& e) {
    encoded.error = e.what();
  }
  return encoded;
}

std::vector<AppliedItem> read_applied_items(const json& list) {
  std::vector<AppliedItem> items;
  if (!list.is_array()) return items;
  static constexpr std::array<const char*, 3> kKeys = {"type", "from", "to"};
  for (const json& element : list) {
    auto texts = read_texts(element, kKeys);
    if (!texts) return {};
    items.push_back({std::move((*texts)[0]), std::move((*texts)[1]), std::move((*texts)[2])});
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
    items.push_back({std::move((*texts)[0]), std::move((*texts)[1]), std::move((*texts)[2]),
                     std::move((*texts)[3])});
  }
  return items;
}

}  // namespace clarimo
