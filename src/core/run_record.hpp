// The run record (RenameLog) of one apply: its file name, its content and the
// exact bytes of the file, and the reading of its two lists back into
// records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace clarimo {

// "rename-log-" + seconds in decimal + ".json".
std::string run_record_file_name(std::uint64_t unix_seconds);

// The object with the members "applied", "failed", "options" and "root";
// every object in it keeps its members sorted by name.
nlohmann::json build_run_record(const std::vector<AppliedItem>& applied,
                                const std::vector<FailedItem>& failed, const Options& options,
                                const std::string& root);

// The file's bytes: pretty-printed with two spaces per level, "[]" and "{}"
// for empty lists and objects, no line break at the end. `error` is the
// encoder's text when it fails.
struct EncodedRecord {
  std::string bytes;
  std::string error;
};
EncodedRecord encode_run_record(const nlohmann::json& record);

// The list read back from a record member. Each element is an object whose
// text members "type", "from", "to" (and "error" for a failure) are taken by
// name, or a list of exactly that many texts in that order. Anything else in
// any element, or a member that is not a list, gives an empty list.
std::vector<AppliedItem> read_applied_items(const nlohmann::json& list);
std::vector<FailedItem> read_failed_items(const nlohmann::json& list);

}  // namespace clarimo
