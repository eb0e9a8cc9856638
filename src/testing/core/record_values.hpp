// Records as JSON values, for the tests that read replies and run records:
// maps, whose keys nlohmann keeps in byte order, and the record's lists read
// back. The program writes these by hand (json_writer, run_record).
#pragma once

#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace clarimo {

nlohmann::json options_to_value(const Options& options);
nlohmann::json applied_item_to_value(const AppliedItem& item);
nlohmann::json failed_item_to_value(const FailedItem& item);

// The list read back from a record member. Each element is an object whose
// text members "type", "from", "to" (and "error" for a failure) are taken by
// name, or a list of exactly that many texts in that order; "type" is "file" or
// "folder". Anything else in any element, or a member that is not a list,
// gives an empty list.
std::vector<AppliedItem> read_applied_items(const nlohmann::json& list);
std::vector<FailedItem> read_failed_items(const nlohmann::json& list);

}  // namespace clarimo
