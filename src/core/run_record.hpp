// The run record (RenameLog) of one apply: its file name, the exact bytes of
// the file written straight from the two lists, the room they can take at
// most, and the reading of the two lists back from a record's content.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "platform/fs.hpp"
#include "platform/result.hpp"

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

// write_run_record's bytes, made and handed to `put` in order in pieces of
// about `piece_size` bytes (a piece ends after a move, so one may be longer),
// so that a large record is never held whole. Stops at the first piece that
// `put` fails to take, with its error; otherwise the record's size.
Result<std::uint64_t> write_run_record_in_pieces(
    const std::vector<AppliedItem>& applied, const std::vector<FailedItem>& failed,
    const Options& options, const std::string& root, std::size_t piece_size,
    const std::function<Result<void>(std::string_view piece)>& put);

// A move that the apply is about to make, as the record would list it.
struct PlannedMove {
  EntryKind type = EntryKind::kFile;
  std::string_view from;
  std::string_view to;
  // The most bytes its error text can take, escaped as the record writes it.
  std::size_t error_size = 0;
};

// The room that the planned moves take in a record's frame, counted one move
// at a time from the sizes of its texts, without the texts themselves.
class RunRecordRoom {
 public:
  RunRecordRoom();
  // A planned move whose texts take `from_size` and `to_size` bytes, and its
  // error text at most `error_size`, each escaped as the record writes it.
  void plan(EntryKind type, std::size_t from_size, std::size_t to_size, std::size_t error_size);

 private:
  friend class RunRecordDraft;
  std::size_t applied_frame_ = 0;  // an element's bytes beside its texts
  std::size_t failed_frame_ = 0;
  std::size_t applied_ = 0;  // the elements' bytes, separators included
  std::size_t failed_ = 0;
  std::size_t largest_applied_ = 0;
  std::size_t largest_failed_ = 0;
};

// The run record while the moves are made. Before the first move the file
// gets the frame: the record's four members in their order, each list with
// room, padded with spaces (which JSON allows between values), for every
// planned move, whether it succeeds or fails with an error text of at most
// its `error_size` bytes once escaped. Each move made is then written into its list as one
// piece at a known place, so that after each write the file is a valid
// record that lists every move made so far; a piece of at most half a page
// (of 4096 bytes) crosses no page boundary, so that a write cut short by a
// kill, which the kernel stops only between pages, leaves it whole or
// absent. The final record, which write_run_record gives, is never larger
// than the frame.
class RunRecordDraft {
 public:
  RunRecordDraft(const std::vector<PlannedMove>& planned, const Options& options,
                 const std::string& root);
  RunRecordDraft(const RunRecordRoom& room, const Options& options, const std::string& root);

  // The frame's bytes, size() in all.
  std::vector<fs::FilePiece> frame() const;
  std::size_t size() const { return size_; }

  // What to write, and where, for the next move of its list. The bytes stay
  // valid until the next call. Nothing when the list's room cannot hold the
  // move (an error text longer than the bound): that list then takes no
  // further move, which reaches the file with the final record only.
  struct Write {
    std::uint64_t offset = 0;
    std::string_view bytes;
  };
  std::optional<Write> add(const AppliedItem& item);
  std::optional<Write> add(const FailedItem& item);

 private:
  struct List {
    std::size_t start = 0;  // the first byte after the list's "["
    std::size_t room = 0;
    std::size_t used = 0;
    bool full = false;
  };
  std::optional<Write> place(List& list);

  std::string head_;    // up to the first list's "["
  std::string middle_;  // from the first list's "]" to the second's "["
  std::string tail_;    // from the second list's "]" to the end
  List applied_;
  List failed_;
  std::size_t size_ = 0;
  std::string element_;
};

}  // namespace clarimo
