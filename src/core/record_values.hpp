// Record values for the run record: JSON maps, whose keys nlohmann keeps in
// byte order.
#pragma once

#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace clarimo {

nlohmann::json options_to_value(const Options& options);
nlohmann::json applied_item_to_value(const AppliedItem& item);
nlohmann::json failed_item_to_value(const FailedItem& item);

}  // namespace clarimo
