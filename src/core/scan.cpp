#include "core/scan.hpp"

#include "core/scan_stages.hpp"
#include "core/walk.hpp"

namespace clarimo {

Result<NativeScan> scan_folder_native(const std::string& root, const Options& options) {
  Result<ScanRoot> resolved = resolve_scan_root(root);
  if (!resolved.ok()) return Result<NativeScan>::failure(resolved.error());
  const Options normalized = normalize_options(options);

  WalkOutput walked;
  if (auto error = walk_folder(resolved->native, normalized, walked))
    return Result<NativeScan>::failure(std::move(*error));

  naming_pass(walked.items, normalized);
  dedupe_suggested_names(walked.items, normalized.maxLength);
  rebuild_relative_paths(resolved->text, walked.items);
  mark_existing_targets(walked.items, walked.native_paths);

  NativeScan scan;
  scan.result = assemble_scan_result(std::move(resolved->text), normalized,
                                     std::move(walked.items));
  scan.native_paths = std::move(walked.native_paths);
  scan.native_root = std::move(resolved->native);
  return scan;
}

Result<ScanResult> scan_folder(const std::string& root, const Options& options) {
  Result<NativeScan> scan = scan_folder_native(root, options);
  if (!scan.ok()) return Result<ScanResult>::failure(scan.error());
  return std::move(scan->result);
}

}  // namespace clarimo
