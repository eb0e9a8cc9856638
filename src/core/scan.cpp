/*
 * Builds one root's scan table. It resolves the root, normalises the options and walks the held
 * root into the table. Only a successful walk goes on to store the root text and run the naming,
 * clash, path, taken-target and counting stages, in that order.
 */
#include "core/scan.hpp"

#include "core/scan_inputs.hpp"
#include "core/walk.hpp"

namespace clarimo {

Result<ScanTable> scan_folder_table(Env& env, const std::string& root, const Options& options) {
  Result<ScanRoot> resolved = resolve_scan_root(env, root);
  if (!resolved.ok()) return Result<ScanTable>::failure(resolved.error());
  ScanTable table;
  table.options = normalize_options(options);
  table.held_root = fs::HeldRoot(resolved->native);
  if (auto walked = walk_table(env, table.held_root, table.options, table); !walked.ok())
    return Result<ScanTable>::failure(walked.error());
  table.root = std::move(resolved->text);
  propose_names(table);
  number_clashes(table);
  propose_paths(table);
  mark_taken_targets(table);
  count_items(table);
  return table;
}

}  // namespace clarimo
