#include "core/run_record.hpp"

#include <algorithm>
#include <array>
#include <functional>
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

// `spill(out)` after each element: it may take what `out` holds so far and
// leave it empty, or leave it as it is; false stops the writing.
template <typename Item, typename Spill>
bool write_moves(std::string& out, const char* member, const std::vector<Item>& items,
                 Spill& spill) {
  out.append("  \"").append(member).append("\": ");
  if (items.empty()) {
    out.append("[],\n");
    return true;
  }
  out.append("[\n");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(",\n");
    const Item& item = items[i];
    if constexpr (std::is_same_v<Item, FailedItem>)
      write_move(out, item.type, item.from, item.to, &item.error);
    else
      write_move(out, item.type, item.from, item.to, nullptr);
    if (!spill(out)) return false;
  }
  out.append("\n  ],\n");
  return true;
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

namespace {

template <typename Spill>
bool write_record(std::string& out, const std::vector<AppliedItem>& applied,
                  const std::vector<FailedItem>& failed, const Options& options,
                  const std::string& root, Spill& spill) {
  out.append("{\n");
  if (!write_moves(out, "applied", applied, spill)) return false;
  if (!write_moves(out, "failed", failed, spill)) return false;
  write_options_member(out, options);
  out.append("  \"root\": ");
  write_json_string(out, root);
  out.append("\n}");
  return true;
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
  const auto keep = [](std::string&) { return true; };
  write_record(out, applied, failed, options, root, keep);
  return out;
}

Result<std::uint64_t> write_run_record_in_pieces(
    const std::vector<AppliedItem>& applied, const std::vector<FailedItem>& failed,
    const Options& options, const std::string& root, std::size_t piece_size,
    const std::function<Result<void>(std::string_view piece)>& put) {
  std::string out;
  out.reserve(2 * piece_size);
  std::uint64_t written = 0;
  Result<void> done;
  const auto spill = [&](std::string& bytes) {
    if (bytes.size() < piece_size) return true;
    done = put(bytes);
    written += bytes.size();
    bytes.clear();
    return done.ok();
  };
  if (write_record(out, applied, failed, options, root, spill)) done = put(out);
  if (!done.ok()) return Result<std::uint64_t>::failure(done.error());
  return written + out.size();
}

RunRecordRoom::RunRecordRoom() {
  // What write_move writes beside the texts, for either outcome.
  const std::string no_error;
  std::string element;
  write_move(element, EntryKind::kFile, "", "", nullptr);
  applied_frame_ = element.size() - entry_kind_text(EntryKind::kFile).size();
  element.clear();
  write_move(element, EntryKind::kFile, "", "", &no_error);
  failed_frame_ = element.size() - entry_kind_text(EntryKind::kFile).size();
}

void RunRecordRoom::plan(EntryKind type, std::size_t from_size, std::size_t to_size,
                         std::size_t error_size) {
  const std::size_t texts = from_size + to_size + entry_kind_text(type).size();
  const std::size_t applied = kSeparatorSize + applied_frame_ + texts;
  const std::size_t failed = kSeparatorSize + failed_frame_ + texts + error_size;
  applied_ += applied;
  failed_ += failed;
  largest_applied_ = std::max(largest_applied_, applied);
  largest_failed_ = std::max(largest_failed_, failed);
}

namespace {

RunRecordRoom room_of(const std::vector<PlannedMove>& planned) {
  RunRecordRoom room;
  for (const PlannedMove& move : planned)
    room.plan(move.type, json_escaped_size(move.from), json_escaped_size(move.to), move.error_size);
  return room;
}

}  // namespace

RunRecordDraft::RunRecordDraft(const std::vector<PlannedMove>& planned, const Options& options,
                               const std::string& root)
    : RunRecordDraft(room_of(planned), options, root) {}

RunRecordDraft::RunRecordDraft(const RunRecordRoom& room, const Options& options,
                               const std::string& root) {
  applied_.room = room_with_skips(room.applied_, room.largest_applied_);
  failed_.room = room_with_skips(room.failed_, room.largest_failed_);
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
