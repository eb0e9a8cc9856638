// The run record (RenameLog) of one apply: its file name, the exact bytes of
// the file written straight from the two lists, the room they can take at
// most, and the reading of the two lists back from a record's content.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"

namespace clarimo {

// "rename-log-" + seconds in decimal + ".json".
std::string run_record_file_name(std::uint64_t unix_seconds);

// The file's bytes: one object with the members "applied", "failed",
// "options" and "root", every object's members sorted by name, pretty-printed
// with two spaces per level, "[]" for an empty list and no line break at the
// end. The texts are written as they are, escaped for JSON; they are valid
// UTF-8 already.
std::string write_run_record(const std::vector<AppliedItem>& applied,
                             const std::vector<FailedItem>& failed, const Options& options,
                             const std::string& root);

// A move that the apply is about to make, as the record would list it.
struct PlannedMove {
  EntryKind type = EntryKind::kFile;
  std::string_view from;
  std::string_view to;
};

// The most bytes write_run_record can give for these moves, whichever of them
// succeed and whichever fail with an error text of at most `error_size`
// bytes.
std::size_t run_record_size_limit(const std::vector<PlannedMove>& planned, const Options& options,
                                  const std::string& root, std::size_t error_size);

// The list read back from a record member. Each element is an object whose
// text members "type", "from", "to" (and "error" for a failure) are taken by
// name, or a list of exactly that many texts in that order; "type" is "file" or
// "folder". Anything else in any element, or a member that is not a list,
// gives an empty list.
std::vector<AppliedItem> read_applied_items(const nlohmann::json& list);
std::vector<FailedItem> read_failed_items(const nlohmann::json& list);

}  // namespace clarimo
