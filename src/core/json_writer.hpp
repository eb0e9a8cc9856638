// The compact result text of the records: JSON without spaces, keys in
// declared order. Each write_* appends one value to `out`; the write_* that
// return a whole reply start from an empty buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_fields.hpp"
#include "core/records.hpp"

namespace clarimo {

void write_json_string(std::string& out, std::string_view utf8);
// The field's value as JSON; the same text in the result and the run record.
void write_option_value(std::string& out, const Options& options, const OptionField& field);
void write_options(std::string& out, const Options& options);

// Whether the text holds no character that a JSON string escapes.
bool json_escape_free(std::string_view utf8);
// The size of the text once escaped, as write_json_string writes it without
// the quotation marks.
std::size_t json_escaped_size(std::string_view utf8);

// One text of a record in pieces: `head`, then `separator` unless it is 0,
// then `tail`. `escape_free` promises that head and tail hold no character that
// JSON escapes, so that they are copied as they are.
struct TextPieces {
  std::string_view head;
  char separator = 0;
  std::string_view tail;
  bool escape_free = false;
};

// A ScanItem as pieces of text, for writers that do not hold the record.
struct ScanItemPieces {
  std::uint32_t id = 0;
  EntryKind type = EntryKind::kFile;
  TextPieces name, suggestedName, relativePath, suggestedRelativePath, sourcePath, targetPath;
  bool changed = false;
  bool pathChanged = false;
  bool lengthTrimmed = false;
  bool dedupeNumbered = false;
  const std::vector<std::string>* warnings = nullptr;  // none when null
};
// The ScanItem that the pieces make.
void write_scan_item(std::string& out, const ScanItemPieces& item);
// The fields of a ScanResult before its items, up to and including the "["
// that opens `items`; the caller writes the items and then "]}".
void write_scan_result_head(std::string& out, std::string_view root, const Options& options,
                            std::uint64_t total, std::uint64_t changeCount,
                            std::uint64_t blockedCount, std::uint64_t noticeCount);
void write_applied_item(std::string& out, const AppliedItem& item);
void write_failed_item(std::string& out, const FailedItem& item);
std::string write_apply_result(const ApplyResult& result);
std::string write_folder_selection(const FolderSelection& selection);

}  // namespace clarimo
