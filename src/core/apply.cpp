#include "core/apply.hpp"

#include <algorithm>
#include <chrono>

#include "core/run_record.hpp"
#include "platform/fs.hpp"

namespace clarimo {
namespace {

// Creates "outputs" and a new, empty record file in it before anything is
// moved, so that a run whose record cannot be made moves nothing. A name
// taken by an earlier record of the same second is never reused: the next
// second gives a new name. A clock that does not move (one before 1970 reads
// 0 forever) ends the wait after about three seconds with the system's error
// for the taken name.
Result<fs::NewFile> prepare_record(clock::Clock& clock) {
  const fs::NativePath outputs = fs::join(fs::current_directory(), fs::from_utf8("outputs"));
  if (auto made = fs::create_folders(outputs); !made.ok())
    return Result<fs::NewFile>::failure(made.error());
  using namespace std::chrono_literals;
  constexpr auto kPoll = 10ms;
  constexpr int kPatience = 300;  // polls: about three seconds
  int polls = 0;
  for (;;) {
    const std::uint64_t seconds = clock.unix_seconds_now();
    fs::NativePath path = fs::join(outputs, fs::from_utf8(run_record_file_name(seconds)));
    fs::CreateOutcome created = fs::create_new_file(path);
    if (created.error.empty()) return std::move(created.file);
    if (!created.already_exists) return Result<fs::NewFile>::failure(created.error);
    while (clock.unix_seconds_now() == seconds) {
      if (++polls > kPatience) return Result<fs::NewFile>::failure(created.error);
      clock.pause(kPoll);
    }
  }
}

}  // namespace

bool keep_for_apply(const ScanItem& item, const std::unordered_set<std::uint32_t>& selected) {
  return item.changed && selected.count(item.id) && item.warnings.empty();
}

int apply_order(const ScanItem& a, const ScanItem& b) {
  const bool a_file = a.type == EntryKind::kFile;
  const bool b_file = b.type == EntryKind::kFile;
  if (a_file != b_file) return a_file ? -1 : 1;
  const std::size_t a_depth = fs::path_depth(a.sourcePath);
  const std::size_t b_depth = fs::path_depth(b.sourcePath);
  if (a_depth != b_depth) return a_depth > b_depth ? -1 : 1;
  return 0;
}

Result<ApplyResult> apply_changes(const std::string& root, const Options& options,
                                  const std::vector<std::uint32_t>& selectedIds,
                                  const FreshScanFn& scan_fn, clock::Clock& clock) {
  Result<NativeScan> scan = scan_fn(root, options);
  if (!scan.ok()) return Result<ApplyResult>::failure(scan.error());
  const std::unordered_set<std::uint32_t> selected(selectedIds.begin(), selectedIds.end());
  if (selected.empty()) return Result<ApplyResult>::failure(std::string(kNothingSelectedMessage));

  const std::vector<ScanItem>& items = scan->result.items;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (keep_for_apply(items[i], selected)) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return apply_order(items[a], items[b]) < 0;
  });

  Result<fs::NewFile> record = prepare_record(clock);
  if (!record.ok()) return Result<ApplyResult>::failure(record.error());
  // The room for the largest record these moves can give, taken before any
  // move: once the moves are made, writing the record must not need more.
  std::vector<PlannedMove> planned;
  planned.reserve(order.size());
  for (std::size_t i : order)
    planned.push_back({items[i].type, items[i].sourcePath, items[i].targetPath});
  const std::size_t room = run_record_size_limit(planned, scan->result.options, scan->result.root,
                                                 fs::longest_error_text_size());
  if (auto reserved = record->reserve(room); !reserved.ok()) {
    record->discard();
    return Result<ApplyResult>::failure(reserved.error());
  }

  ApplyResult result;
  fs::TreeMover mover(scan->native_root);
  for (std::size_t i : order) {
    const ScanItem& item = items[i];
    if (auto moved = mover.move(scan->native_paths[i], fs::from_utf8(item.suggestedName));
        !moved.ok())
      result.failed.push_back({item.type, item.sourcePath, item.targetPath, moved.error()});
    else
      result.applied.push_back({item.type, item.sourcePath, item.targetPath});
  }

  const std::string bytes =
      write_run_record(result.applied, result.failed, scan->result.options, scan->result.root);
  if (auto written = record->rewrite(bytes); !written.ok())
    return Result<ApplyResult>::failure(written.error());
  result.logPath = fs::to_utf8(record->current_path());
  if (auto closed = record->close(); !closed.ok())
    return Result<ApplyResult>::failure(closed.error());
  result.appliedCount = result.applied.size();
  result.failedCount = result.failed.size();
  return result;
}

}  // namespace clarimo
