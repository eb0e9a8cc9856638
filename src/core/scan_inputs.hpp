// The two inputs of a scan made ready before the walk: the root checked and
// canonicalised, and the options normalised.
#pragma once

#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/records.hpp"
#include "platform/fs.hpp"

namespace clarimo {

inline constexpr std::string_view kEmptyRootMessage = "Indica una ruta local válida.";
inline constexpr std::string_view kUrlMessage =
    "Clarimo solo trabaja con rutas locales del equipo, no con URLs.";
inline constexpr std::string_view kNotAbsoluteMessage = "Indica una ruta absoluta local.";
inline constexpr std::string_view kNotAFolderMessage = "La ruta indicada no es una carpeta.";

// The canonical root in both forms: native for the walk, text for records.
struct ScanRoot {
  fs::NativePath native;
  std::string text;
};

// Trims the text, refuses URLs other than "file://" (whose rest is
// percent-decoded), requires an absolute path and resolves it, by `env`'s
// canonical_folder, to the canonical path of an existing folder. Fails with
// one of the four messages above, in that order of checks; the system's own
// error is not reported.
Result<ScanRoot> resolve_scan_root(Env& env, const std::string& root);

// `maxLength` clamped to 12-240, and `numberPadding` and
// `effectiveNumberPadding` both set to the padding width: 1 in mode "auto",
// else 1 for a request of 0 and the request capped at 12 otherwise. The
// modes need nothing: a text that names none was decoded as the mode that
// stands in its place.
Options normalize_options(Options options);

}  // namespace clarimo
