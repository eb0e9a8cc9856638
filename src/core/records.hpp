// The seven records that cross the command interface and go into the run
// record, with their three JSON forms: the compact result text (declared key
// order), the record value (a JSON map, keys in byte order) and the decoding
// of Options from a command argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace clarimo {

struct Options {
  std::string caseMode;
  bool ignoreHiddenSystem = false;
  bool filesOnly = false;
  bool ignoreSubfolders = false;
  bool hidePaths = false;
  std::string spaceMode;
  std::string numberPaddingMode;
  nlohmann::json numberPadding;  // any JSON value, exactly as decoded
  std::uint32_t maxLength = 0;
  std::uint32_t effectiveNumberPadding = 0;
};

struct ScanItem {
  std::uint32_t id = 0;
  std::string type;  // "file" or "folder"
  std::string name;
  std::string suggestedName;
  std::string relativePath;
  std::string suggestedRelativePath;
  std::string sourcePath;
  std::string targetPath;
  bool changed = false;
  bool pathChanged = false;
  bool lengthTrimmed = false;
  bool dedupeNumbered = false;
  std::vector<std::string> warnings;
};

struct ScanResult {
  std::string root;
  Options options;
  std::uint64_t total = 0;
  std::uint64_t changeCount = 0;
  std::uint64_t blockedCount = 0;
  std::uint64_t noticeCount = 0;
  std::vector<ScanItem> items;
};

struct AppliedItem {
  std::string type;
  std::string from;
  std::string to;
};

struct FailedItem {
  std::string type;
  std::string from;
  std::string to;
  std::string error;
};

struct ApplyResult {
  std::uint64_t appliedCount = 0;
  std::uint64_t failedCount = 0;
  std::vector<AppliedItem> applied;
  std::vector<FailedItem> failed;
  std::string logPath;
};

struct FolderSelection {
  std::string root;
};

// Result text: compact JSON, keys in declared order. Each appends one value to
// `out`; the write_* of a whole reply start from an empty buffer.
void write_json_string(std::string& out, std::string_view utf8);
void write_options(std::string& out, const Options& options);
void write_scan_item(std::string& out, const ScanItem& item);

// Whether the text holds no character that a JSON string escapes.
bool json_plain(std::string_view utf8);

// One text of a record in pieces: `head`, then `separator` unless it is 0,
// then `tail`. `plain` promises that head and tail hold no character that
// JSON escapes, so that they are copied as they are.
struct TextPieces {
  std::string_view head;
  char separator = 0;
  std::string_view tail;
  bool plain = false;
};

// A ScanItem as pieces of text, for writers that do not hold the record.
struct ScanItemPieces {
  std::uint32_t id = 0;
  std::string_view type;
  TextPieces name, suggestedName, relativePath, suggestedRelativePath, sourcePath, targetPath;
  bool changed = false;
  bool pathChanged = false;
  bool lengthTrimmed = false;
  bool dedupeNumbered = false;
  const std::vector<std::string>* warnings = nullptr;  // none when null
};
// Writes exactly what write_scan_item writes for the record the pieces make.
void write_scan_item(std::string& out, const ScanItemPieces& item);
// The fields of a ScanResult before its items, up to and including the "["
// that opens `items`; the caller writes the items and then "]}".
void write_scan_result_head(std::string& out, std::string_view root, const Options& options,
                            std::uint64_t total, std::uint64_t changeCount,
                            std::uint64_t blockedCount, std::uint64_t noticeCount);
void write_applied_item(std::string& out, const AppliedItem& item);
void write_failed_item(std::string& out, const FailedItem& item);
std::string write_scan_result(const ScanResult& result);
std::string write_apply_result(const ApplyResult& result);
std::string write_folder_selection(const FolderSelection& selection);

// Record values for the run record: JSON maps, whose keys nlohmann keeps in
// byte order.
nlohmann::json options_to_value(const Options& options);
nlohmann::json applied_item_to_value(const AppliedItem& item);
nlohmann::json failed_item_to_value(const FailedItem& item);

// Decoding of the `options` argument. On success the record; on failure the
// decoder's error text (for example "missing field `caseMode`"), and no record.
Result<Options> read_options_argument(const nlohmann::json& value);
Result<Options> read_options_map(const nlohmann::json& object);
Result<Options> read_options_seq(const nlohmann::json& array);
// The field that a key names, 0-9 in declared order; nullopt for any other key.
std::optional<std::size_t> options_field_index(std::string_view key);
// "struct Options": the expectation text of the record in decoding errors.
std::string describe_options();

// How a JSON value reads in a type error: "null", "boolean `true`",
// "integer `3`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);
// "invalid type: {found}, expected {expected}".
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// Reads a JSON integer 0..4294967295; otherwise the error text with the
// expectation "u32".
Result<std::uint32_t> read_u32(const nlohmann::json& value);

}  // namespace clarimo
