#include "core/apply.hpp"

#include <algorithm>
#include <chrono>

#include "core/json_writer.hpp"
#include "core/run_record.hpp"
#include "platform/fs.hpp"

namespace clarimo {
namespace {

// The record's file, and, for an apply, the file beside it into which the
// final record is written before it takes the record's place.
struct RecordFiles {
  fs::NewFile record;
  fs::NewFile final;
};

// The name of the file that holds the final record until it takes the
// record's place: the record's own and ".tmp", so that one left by a run cut
// short meanwhile tells whose it is.
std::string final_file_name(std::uint64_t unix_seconds) {
  return run_record_file_name(unix_seconds) + ".tmp";
}

// Creates "outputs" and a new, empty record file in it before anything is
// moved (with `with_final`, also the final record's file beside it), so that
// a run whose record cannot be made moves nothing. A name taken by an earlier
// record of the same second (or by its final file) is never reused: the next
// second gives new names. A clock that does not move (one before 1970 reads 0
// forever) ends the wait after about three seconds with the system's error
// for the taken name.
Result<RecordFiles> prepare_record(Env& env, bool with_final) {
  const fs::NativePath outputs = fs::join(fs::current_directory(), fs::from_utf8("outputs"));
  if (auto made = fs::create_folders(outputs); !made.ok())
    return Result<RecordFiles>::failure(made.error());
  using namespace std::chrono_literals;
  constexpr auto kPoll = 10ms;
  constexpr int kPatience = 300;  // polls: about three seconds
  int polls = 0;
  for (;;) {
    const std::uint64_t seconds = env.unix_seconds_now();
    fs::NativePath path = fs::join(outputs, fs::from_utf8(run_record_file_name(seconds)));
    Result<fs::NewFile> created = env.create_new_file(path);
    if (created.ok() && with_final) {
      Result<fs::NewFile> final =
          env.create_new_file(fs::join(outputs, fs::from_utf8(final_file_name(seconds))));
      if (final.ok()) return RecordFiles{std::move(*created), std::move(*final)};
      created->discard();
      created = std::move(final);
    }
    if (created.ok()) return RecordFiles{std::move(*created), {}};
    if (created.kind() != ErrorKind::kAlreadyExists)
      return Result<RecordFiles>::failure(created.error());
    while (env.unix_seconds_now() == seconds) {
      if (++polls > kPatience) return Result<RecordFiles>::failure(created.error());
      env.pause(kPoll);
    }
  }
}

// How much of the record is made in memory at a time before it is written:
// a large record is never held whole.
constexpr std::size_t kRecordPiece = 1 << 20;

// Writes the record of the two lists into `file` from its start, to its
// exact length: room for it was taken before, or the file is new.
Result<void> write_record_into(fs::NewFile& file, const ApplyResult& result, const Options& options,
                               const std::string& root) {
  std::uint64_t at = 0;
  const Result<std::uint64_t> size = write_run_record_in_pieces(
      result.applied, result.failed, options, root, kRecordPiece, [&](std::string_view bytes) {
        const fs::FilePiece piece{bytes};
        Result<void> written = file.write_at(at, {&piece, 1});
        at += bytes.size();
        return written;
      });
  if (!size.ok()) return Result<void>::failure(size.error());
  return file.truncate(*size);
}

// The record written again as a new file, in "outputs" made again if need
// be; where it is, or the system's error text.
Result<fs::NativePath> write_record_again(Env& env, const ApplyResult& result,
                                          const Options& options, const std::string& root) {
  Result<RecordFiles> files = prepare_record(env, false);
  if (!files.ok()) return Result<fs::NativePath>::failure(files.error());
  fs::NewFile& record = files->record;
  if (auto written = write_record_into(record, result, options, root); !written.ok()) {
    record.discard();
    return Result<fs::NativePath>::failure(written.error());
  }
  Result<fs::NativePath> where = record.locate();
  if (auto closed = record.close(); !closed.ok())
    return Result<fs::NativePath>::failure(closed.error());
  return where;
}

// The size of a text as the record writes it, escaped for JSON.
std::size_t escaped_size(std::string_view text) { return json_escaped_size(text); }

// One item of the apply list. Its texts are made only when the move is made,
// straight into the result's list that keeps them.
struct ChosenMove {
  std::uint32_t index;  // in the table's items
  EntryKind type;
};

// The items that pass keep_for_apply, in the order of apply_order.
std::vector<ChosenMove> apply_list(const ScanTable& table,
                                   const std::vector<std::uint32_t>& selectedIds) {
  std::vector<bool> chosen(table.items.size());
  for (const std::uint32_t id : selectedIds)
    if (id != 0 && id <= table.items.size()) chosen[id - 1] = true;
  // An item's path text is its folder's text joined with a name, which holds
  // no separator: its depth is its folder's and the separator of the join.
  std::vector<std::size_t> depth_in(table.folders.size());
  for (std::size_t f = 0; f < table.folders.size(); ++f) {
    const std::string& path = table.folders[f].path;
    depth_in[f] = fs::path_depth(path) + (fs::join_separator(path) != '\0');
  }
  struct Ranked {
    MoveRank rank;
    std::uint32_t index;
  };
  std::vector<Ranked> ranked;
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    const TableItem& item = table.items[i];
    if (!keep_for_apply(item, chosen[i])) continue;
    const EntryKind type =
        table.entries[item.entry].is_folder ? EntryKind::kFolder : EntryKind::kFile;
    ranked.push_back({{type, depth_in[item.folder]}, static_cast<std::uint32_t>(i)});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return apply_order(a.rank, b.rank) < 0;
  });
  std::vector<ChosenMove> moves;
  moves.reserve(ranked.size());
  for (const Ranked& r : ranked) moves.push_back({r.index, r.rank.type});
  return moves;
}

// The room for the largest record these moves can give, counted from the
// sizes of their texts as the record escapes them: each folder's path text
// once, the names of each move.
RunRecordRoom room_for(const ScanTable& table, const std::vector<ChosenMove>& moves) {
  static const fs::MoveErrorBound error_bound(&escaped_size);
  std::vector<std::size_t> folder_sizes(table.folders.size());
  for (std::size_t f = 0; f < table.folders.size(); ++f) {
    const std::string& path = table.folders[f].path;
    const char separator = fs::join_separator(path);
    folder_sizes[f] =
        escaped_size(path) + (separator ? escaped_size(std::string_view(&separator, 1)) : 0);
  }
  const auto size_of = [](std::string_view text, bool escape_free) {
    return escape_free ? text.size() : escaped_size(text);
  };
  RunRecordRoom room;
  for (const ChosenMove& move : moves) {
    const TableItem& item = table.items[move.index];
    const ListedEntry& entry = table.entries[item.entry];
    const std::size_t folder = folder_sizes[item.folder];
    room.plan(move.type, folder + size_of(entry.name, entry.escape_free),
              folder + size_of(item.suggested, item.suggested_escape_free),
              error_bound(entry.name, item.suggested));
  }
  return room;
}

}  // namespace

bool keep_for_apply(const TableItem& item, bool chosen) {
  // Of the warnings, a table's item can carry only that its target is taken.
  return item.changed && chosen && !item.target_taken;
}

int apply_order(const MoveRank& a, const MoveRank& b) {
  const bool a_file = a.type == EntryKind::kFile;
  const bool b_file = b.type == EntryKind::kFile;
  if (a_file != b_file) return a_file ? -1 : 1;
  if (a.depth != b.depth) return a.depth > b.depth ? -1 : 1;
  return 0;
}

Result<ApplyResult> apply_changes(Env& env, const std::string& root, const Options& options,
                                  const std::vector<std::uint32_t>& selectedIds) {
  Result<ScanTable> scan = scan_folder_table(env, root, options);
  if (!scan.ok()) return Result<ApplyResult>::failure(scan.error());
  if (selectedIds.empty())
    return Result<ApplyResult>::failure(std::string(kNothingSelectedMessage));
  const ScanTable& table = *scan;
  std::vector<ChosenMove> moves = apply_list(table, selectedIds);

  // The room for the largest record these moves can give, taken before any
  // move by the frame: once the moves are made, writing the record must not
  // need more.
  RunRecordDraft draft(room_for(table, moves), table.options, table.root);
  Result<RecordFiles> files = prepare_record(env, true);
  if (!files.ok()) return Result<ApplyResult>::failure(files.error());
  fs::NewFile& record = files->record;
  fs::NewFile& final = files->final;
  // The room first, blank and by pages: every move then writes into it, and
  // a small write into the large cache pages that one large write leaves
  // costs several times as much. Then the frame over it in one call, so that
  // the file is blank or the whole frame, never a frame cut short. The final
  // record, never larger than the frame, gets room of that size beside it.
  Result<void> framed = env.write_blank(record, draft.size());
  if (framed.ok()) framed = record.write_at(0, draft.frame());
  if (framed.ok()) framed = env.reserve(final, draft.size());
  if (!framed.ok()) {
    final.discard();
    record.discard();
    return Result<ApplyResult>::failure(framed.error());
  }

  ApplyResult result;
  // Room that a list does not fill is never touched, so both can take all.
  result.applied.reserve(moves.size());
  result.failed.reserve(moves.size());
  // Each move goes into the record as soon as it is made, so that a run cut
  // short leaves a record of what it did. A write that fails here leaves the
  // record to its final write, which reports the error.
  bool drafting = true;
  const auto note = [&](const auto& item) {
    if (!drafting) return;
    if (const auto write = draft.add(item)) {
      const fs::FilePiece piece{write->bytes};
      drafting = record.write_at(write->offset, {&piece, 1}).ok();
    }
  };
  {
    // Beneath the root that the fresh scan listed, never the root found
    // again by its path.
    fs::TreeMover mover(table.held_root);
    for (const ChosenMove& move : moves) {
      const TableItem& item = table.items[move.index];
      const std::string& folder = table.folders[item.folder].path;
      const std::string_view name = table.entries[item.entry].name;
      const Result<void> moved =
          env.move(mover, native_path(table, move.index), fs::from_utf8(item.suggested));
      if (!moved.ok()) {
        result.failed.push_back({move.type, fs::join_text(folder, name),
                                 fs::join_text(folder, item.suggested), moved.error()});
        note(result.failed.back());
      } else {
        result.applied.push_back(
            {move.type, fs::join_text(folder, name), fs::join_text(folder, item.suggested)});
        note(result.applied.back());
      }
    }
  }
  // The scan is not needed any more: what the record writes of it is kept,
  // and its memory is given back before the final record is made.
  const Options record_options = table.options;
  const std::string record_root = table.root;
  moves = {};
  scan = Result<ScanTable>::failure({});

  // The final record goes into its own file, which then takes the frame's
  // place by one rename: the record's path holds the frame or the final
  // record, each valid, at every moment, whatever a kill stops. A write that
  // fails there (a failing device) leaves the frame, which lists the moves,
  // and reports the error.
  if (auto written = write_record_into(final, result, record_options, record_root); !written.ok()) {
    final.discard();
    return Result<ApplyResult>::failure(written.error());
  }
  Result<fs::NativePath> where = final.take_place_of(record);
  if (!where.ok()) {
    final.discard();
  } else if (auto closed = final.close(); !closed.ok()) {
    return Result<ApplyResult>::failure(closed.error());
  }
  // Removed or replaced by another program while the moves ran (a file
  // removed while open may go only when it is closed): written again, so
  // that the result names a record that exists.
  if (!where.ok() || !fs::exists(*where))
    where = write_record_again(env, result, record_options, record_root);
  if (!where.ok()) return Result<ApplyResult>::failure(where.error());
  result.logPath = fs::to_utf8(*where);
  result.appliedCount = result.applied.size();
  result.failedCount = result.failed.size();
  return result;
}

}  // namespace clarimo
