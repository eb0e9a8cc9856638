#include "core/records.hpp"

#include "core/option_fields.hpp"

namespace clarimo {

using json = nlohmann::json;

std::string_view entry_kind_text(EntryKind kind) {
  return kind == EntryKind::kFolder ? "folder" : "file";
}

std::optional<EntryKind> entry_kind_from_text(std::string_view text) {
  if (text == "file") return EntryKind::kFile;
  if (text == "folder") return EntryKind::kFolder;
  return std::nullopt;
}

json options_to_value(const Options& o) {
  json v = json::object();
  for (const OptionField& field : kOptionFields)
    std::visit([&](auto member) { v[std::string(field.key)] = o.*member; }, field.member);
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
