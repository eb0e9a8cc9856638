#include "core/run_record.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

#include "core/json_writer.hpp"
#include "core/option_fields.hpp"

namespace clarimo {

std::string run_record_file_name(std::uint64_t unix_seconds) {
  return "rename-log-" + std::to_string(unix_seconds) + ".json";
}

namespace {

// One element of either list, at the indentation of the record's lists; the
// members in name order, "error" only for a failure.
void write_move(std::string& out, EntryKind type, std::string_view from, std::string_view to,
                const std::string* error) {
  out.append("    {\n");
  if (error) {
    out.append("      \"error\": ");
    write_json_string(out, *error);
    out.append(",\n");
  }
  out.append("      \"from\": ");
  write_json_string(out, from);
  out.append(",\n      \"to\": ");
  write_json_string(out, to);
  out.append(",\n      \"type\": ");
  write_json_string(out, entry_kind_text(type));
  out.append("\n    }");
}

template <typename Item>
void write_moves(std::string& out, const char* member, const std::vector<Item>& items) {
  out.append("  \"").append(member).append("\": ");
  if (items.empty()) {
    out.append("[],\n");
    return;
  }
  out.append("[\n");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(",\n");
    const Item& item = items[i];
    if constexpr (std::is_same_v<Item, FailedItem>)
      write_move(out, item.type, item.from, item.to, &item.error);
    else
      write_move(out, item.type, item.from, item.to, nullptr);
  }
  out.append("\n  ],\n");
}

void write_member(std::string& out, std::string_view name, bool first) {
  if (!first) out.append(",\n");
  out.append("    \"").append(name).append("\": ");
}

void write_options_member(std::string& out, const Options& o) {
  out.append("  \"options\": {\n");
  for (const OptionField& field : kOptionFieldsByKey) {
    write_member(out, field.key, field.key == kOptionFieldsByKey.front().key);
    write_option_value(out, o, field);
  }
  out.append("\n  },\n");
}

// What comes before an element in its list: a line break, and a comma
// after the first.
constexpr std::size_t kSeparatorSize = 2;
// The kernel may stop a write between pages when the process is killed, and
// never within one: an element that fits in half a page is placed so that it
// crosses no page boundary, and so reaches the file whole or not at all.
// Every page size in use is a multiple of this one.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kLongestKeptWhole = kPage / 2;

// The room of a list whose elements take `room` bytes, the largest of them
// `largest`, with what skipping to page boundaries can add: at most one skip
// for each boundary in the room, each shorter than an element kept whole.
std::size_t room_with_skips(std::size_t room, std::size_t largest) {
  const std::size_t skip = std::min(largest, kLongestKeptWhole);
  return room + (room / kPage + 2) * skip * kPage / (kPage - skip) + skip;
}

}  // namespace

std::string write_run_record(const std::vector<AppliedItem>& applied,
                             const std::vector<FailedItem>& failed, const Options& options,
                             const std::string& root) {
  // The record's size when no text needs escaping, so that the buffer of a
  // large apply is made once instead of copied at every doubling.
  constexpr std::size_t kMoveSize = sizeof(
      "    {\n      \"from\": \"\",\n      \"to\": \"\",\n      \"type\": \"folder\"\n    },\n");
  constexpr std::size_t kErrorSize = sizeof("      \"error\": \"\",\n");
  std::size_t size = 600 + root.size();
  for (const AppliedItem& item : applied) size += kMoveSize + item.from.size() + item.to.size();
  for (const FailedItem& item : failed)
    size += kMoveSize + kErrorSize + item.from.size() + item.to.size() + item.error.size();
  std::string out;
  out.reserve(size);
  out.append("{\n");
  write_moves(out, "applied", applied);
  write_moves(out, "failed", failed);
  write_options_member(out, options);
  out.append("  \"root\": ");
  write_json_string(out, root);
  out.append("\n}");
  return out;
}

RunRecordDraft::RunRecordDraft(const std::vector<PlannedMove>& planned, const Options& options,
                               const std::string& root) {
  // What write_move writes beside the texts, for either outcome.
  const std::string no_error;
  write_move(element_, EntryKind::kFile, "", "", nullptr);
  const std::size_t applied_frame = element_.size() - entry_kind_text(EntryKind::kFile).size();
  element_.clear();
  write_move(element_, EntryKind::kFile, "", "", &no_error);
  const std::size_t failed_frame = element_.size() - entry_kind_text(EntryKind::kFile).size();
  std::size_t largest_applied = 0;
  std::size_t largest_failed = 0;
  for (const PlannedMove& move : planned) {
    const std::size_t texts = json_escaped_size(move.from) + json_escaped_size(move.to) +
                              entry_kind_text(move.type).size();
    const std::size_t applied = kSeparatorSize + applied_frame + texts;
    const std::size_t failed = kSeparatorSize + failed_frame + texts + move.error_size;
    applied_.room += applied;
    failed_.room += failed;
    largest_applied = std::max(largest_applied, applied);
    largest_failed = std::max(largest_failed, failed);
  }
  applied_.room = room_with_skips(applied_.room, largest_applied);
  failed_.room = room_with_skips(failed_.room, largest_failed);
  head_ = "{\n  \"applied\": [";
  middle_ = "\n  ],\n  \"failed\": [";
  tail_ = "\n  ],\n";
  write_options_member(tail_, options);
  tail_.append("  \"root\": ");
  write_json_string(tail_, root);
  tail_.append("\n}");
  applied_.start = head_.size();
  failed_.start = applied_.start + applied_.room + middle_.size();
  size_ = failed_.start + failed_.room + tail_.size();
}

std::vector<fs::FilePiece> RunRecordDraft::frame() const {
  return {{head_, applied_.room}, {middle_, failed_.room}, {tail_, 0}};
}

std::optional<RunRecordDraft::Write> RunRecordDraft::add(const AppliedItem& item) {
  element_.assign(applied_.used ? ",\n" : "\n");
  write_move(element_, item.type, item.from, item.to, nullptr);
  return place(applied_);
}

std::optional<RunRecordDraft::Write> RunRecordDraft::add(const FailedItem& item) {
  element_.assign(failed_.used ? ",\n" : "\n");
  write_move(element_, item.type, item.from, item.to, &item.error);
  return place(failed_);
}

std::optional<RunRecordDraft::Write> RunRecordDraft::place(List& list) {
  // A list that once missed a move takes no later one: what it shows stays
  // the moves in their order, up to one.
  std::size_t at = list.start + list.used;
  if (element_.size() <= kLongestKeptWhole && at / kPage != (at + element_.size() - 1) / kPage)
    at += kPage - at % kPage;
  if (list.full || at + element_.size() > list.start + list.room) {
    list.full = true;
    return std::nullopt;
  }
  const Write write{at, element_};
  list.used = at + element_.size() - list.start;
  return write;
}

}  // namespace clarimo
