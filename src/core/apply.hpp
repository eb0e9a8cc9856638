// apply_changes: scans the folder again, renames the chosen entries of that
// fresh scan that are changed and free of warnings (files first, deeper paths
// first), never replacing an existing entry, and writes one run record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"

namespace clarimo {

// The ApplyResult, or the scan's error text, or "No hay elementos
// seleccionados para procesar.", or the system's error text when the run
// record cannot be prepared (then nothing is moved).
Result<ApplyResult> apply_changes(const std::string& root, const Options& options,
                                  const std::vector<std::uint32_t>& selectedIds);

}  // namespace clarimo
