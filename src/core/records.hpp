// The seven records that cross the command interface and go into the run
// record, the kind of an entry and the three modes of Options. The compact
// result text is in json_writer.hpp, the decoding of Options in
// options_decoder.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace clarimo {

// What an entry of the chosen folder is. Links count as files.
enum class EntryKind { kFile, kFolder };

// "file" or "folder": the kind as records write it.
std::string_view entry_kind_text(EntryKind kind);
// The kind that a record's text names; nullopt for any other text.
std::optional<EntryKind> entry_kind_from_text(std::string_view text);

// The modes of Options. Records write each as its text: "preserve",
// "upper", "lower"; "underscore", "dash", "titleCompact"; "auto", "manual".
enum class CaseMode { kPreserve, kUpper, kLower };
enum class SpaceMode { kUnderscore, kDash, kTitleCompact };
enum class NumberPaddingMode { kAuto, kManual };

std::string_view mode_text(CaseMode mode);
std::string_view mode_text(SpaceMode mode);
std::string_view mode_text(NumberPaddingMode mode);
// The mode that a text names, or the one that the scan puts in place of any
// other text: "preserve", "underscore", "manual".
CaseMode case_mode_from_text(std::string_view text);
SpaceMode space_mode_from_text(std::string_view text);
NumberPaddingMode number_padding_mode_from_text(std::string_view text);

struct Options {
  CaseMode caseMode = CaseMode::kPreserve;
  bool ignoreHiddenSystem = false;
  bool filesOnly = false;
  bool ignoreSubfolders = false;
  bool hidePaths = false;
  SpaceMode spaceMode = SpaceMode::kUnderscore;
  NumberPaddingMode numberPaddingMode = NumberPaddingMode::kManual;
  // The padding width asked for, as the decoder resolved it from the value
  // sent; after the scan's normalisation, the width used.
  std::uint32_t numberPadding = 0;
  std::uint32_t maxLength = 0;
  std::uint32_t effectiveNumberPadding = 0;
};

struct ScanItem {
  std::uint32_t id = 0;
  EntryKind type = EntryKind::kFile;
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
  EntryKind type = EntryKind::kFile;
  std::string from;
  std::string to;
};

struct FailedItem {
  EntryKind type = EntryKind::kFile;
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

}  // namespace clarimo
