/*
 * Maps kinds and modes to their text names and back. Each reader but entry_kind_from_text takes
 * any text and falls back to a default instead of failing.
 */
#include "core/records.hpp"

namespace clarimo {

std::string_view entry_kind_text(EntryKind kind) {
  // Every kind but kFolder reads "file".
  return kind == EntryKind::kFolder ? "folder" : "file";
}

std::optional<EntryKind> entry_kind_from_text(std::string_view text) {
  if (text == "file") return EntryKind::kFile;
  if (text == "folder") return EntryKind::kFolder;
  return std::nullopt;
}

std::string_view mode_text(CaseMode mode) {
  switch (mode) {
    case CaseMode::kUpper:
      return "upper";
    case CaseMode::kLower:
      return "lower";
    case CaseMode::kPreserve:
      // kPreserve falls through to the return below, so a value outside the enumerators also reads
      // "preserve".
      break;
  }
  return "preserve";
}

std::string_view mode_text(SpaceMode mode) {
  switch (mode) {
    case SpaceMode::kDash:
      return "dash";
    case SpaceMode::kTitleCompact:
      return "titleCompact";
    case SpaceMode::kUnderscore:
      break;
  }
  return "underscore";
}

std::string_view mode_text(NumberPaddingMode mode) {
  return mode == NumberPaddingMode::kAuto ? "auto" : "manual";
}

CaseMode case_mode_from_text(std::string_view text) {
  if (text == "upper") return CaseMode::kUpper;
  if (text == "lower") return CaseMode::kLower;
  // Unknown text, empty included, gives kPreserve; only the three names round-trip through
  // mode_text.
  return CaseMode::kPreserve;
}

SpaceMode space_mode_from_text(std::string_view text) {
  if (text == "dash") return SpaceMode::kDash;
  if (text == "titleCompact") return SpaceMode::kTitleCompact;
  return SpaceMode::kUnderscore;
}

NumberPaddingMode number_padding_mode_from_text(std::string_view text) {
  // Anything but "auto", empty text included, is kManual.
  return text == "auto" ? NumberPaddingMode::kAuto : NumberPaddingMode::kManual;
}

}  // namespace clarimo
