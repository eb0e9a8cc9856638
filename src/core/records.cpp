#include "core/records.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace clarimo {
namespace {

using json = nlohmann::json;

// The bytes that a JSON string cannot hold as they are: the control
// characters, '"' and '\\'. One lookup per byte: the test runs over every byte
// of every text of a reply.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

void write_key(std::string& out, std::string_view key, bool first) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void write_bool(std::string& out, bool b) { out.append(b ? "true" : "false"); }

void write_uint(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void write_string_list(std::string& out, const std::vector<std::string>& list) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    write_json_string(out, list[i]);
  }
  out.push_back(']');
}

template <typename T, typename Writer>
void write_list(std::string& out, const std::vector<T>& list, Writer writer) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    writer(out, list[i]);
  }
  out.push_back(']');
}

// A float as the decoder's messages show it: the shortest digits that read
// back to the same value, in plain positional notation, with ".0" added to an
// integral value.
std::string format_float(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d,
                                 std::chars_format::scientific);
  (void)ec;
  std::string sci(buf.data(), end);
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e_pos = sci.find('e');
  std::string digits = sci.substr(0, e_pos);
  const int exponent = std::stoi(sci.substr(e_pos + 1));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // digits = d1 d2 ... dn, value = 0.d1...dn * 10^(exponent + 1)
  const int point = exponent + 1;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
          digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

// A text in double quotation marks, with the escapes a debugging print uses.
std::string quote_for_message(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char b[16];
          std::snprintf(b, sizeof b, "\\u{%x}", c);
          out += b;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

constexpr std::array<std::string_view, 10> kOptionFields = {
    "caseMode",          "ignoreHiddenSystem", "filesOnly", "ignoreSubfolders",
    "hidePaths",         "spaceMode",          "numberPaddingMode", "numberPadding",
    "maxLength",         "effectiveNumberPadding"};

enum Field : std::size_t {
  kCaseMode, kIgnoreHiddenSystem, kFilesOnly, kIgnoreSubfolders, kHidePaths,
  kSpaceMode, kNumberPaddingMode, kNumberPadding, kMaxLength, kEffectiveNumberPadding
};

// Checks one value against its field and stores it. An empty text means the
// value was taken.
std::string set_field(Options& o, std::size_t field, const json& v) {
  switch (field) {
    case kCaseMode:
    case kSpaceMode:
    case kNumberPaddingMode: {
      if (!v.is_string()) return invalid_type(v, "a string");
      std::string& target = field == kCaseMode    ? o.caseMode
                            : field == kSpaceMode ? o.spaceMode
                                                  : o.numberPaddingMode;
      target = v.get<std::string>();
      return {};
    }
    case kIgnoreHiddenSystem:
    case kFilesOnly:
    case kIgnoreSubfolders:
    case kHidePaths: {
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      bool& target = field == kIgnoreHiddenSystem ? o.ignoreHiddenSystem
                     : field == kFilesOnly        ? o.filesOnly
                     : field == kIgnoreSubfolders ? o.ignoreSubfolders
                                                  : o.hidePaths;
      target = v.get<bool>();
      return {};
    }
    case kNumberPadding:
      o.numberPadding = v;
      return {};
    case kMaxLength:
    case kEffectiveNumberPadding: {
      auto n = read_u32(v);
      if (!n.ok()) return n.error();
      (field == kMaxLength ? o.maxLength : o.effectiveNumberPadding) = *n;
      return {};
    }
  }
  return {};
}

// The text's characters as a JSON string holds them, without the quotation
// marks.
void append_escaped(std::string& out, std::string_view utf8) {
  // Runs that need no escape (nearly all of a path) are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (!kNeedsEscape[c]) continue;
    out.append(utf8.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        }
    }
  }
  out.append(utf8.substr(run));
}

// A JSON string of the pieces' text: quotation marks around head,
// separator and tail, each escaped unless it is known to need nothing.
void write_text_pieces(std::string& out, const TextPieces& text) {
  out.push_back('"');
  if (text.plain) {
    out.append(text.head);
  } else {
    append_escaped(out, text.head);
  }
  if (text.separator) append_escaped(out, std::string_view(&text.separator, 1));
  if (text.plain) {
    out.append(text.tail);
  } else {
    append_escaped(out, text.tail);
  }
  out.push_back('"');
}

}  // namespace

void write_json_string(std::string& out, std::string_view utf8) {
  out.push_back('"');
  append_escaped(out, utf8);
  out.push_back('"');
}

void write_options(std::string& out, const Options& o) {
  out.push_back('{');
  write_key(out, "caseMode", true);
  write_json_string(out, o.caseMode);
  write_key(out, "ignoreHiddenSystem", false);
  write_bool(out, o.ignoreHiddenSystem);
  write_key(out, "filesOnly", false);
  write_bool(out, o.filesOnly);
  write_key(out, "ignoreSubfolders", false);
  write_bool(out, o.ignoreSubfolders);
  write_key(out, "hidePaths", false);
  write_bool(out, o.hidePaths);
  write_key(out, "spaceMode", false);
  write_json_string(out, o.spaceMode);
  write_key(out, "numberPaddingMode", false);
  write_json_string(out, o.numberPaddingMode);
  write_key(out, "numberPadding", false);
  out.append(o.numberPadding.dump(-1, ' ', false, json::error_handler_t::replace));
  write_key(out, "maxLength", false);
  write_uint(out, o.maxLength);
  write_key(out, "effectiveNumberPadding", false);
  write_uint(out, o.effectiveNumberPadding);
  out.push_back('}');
}

bool json_plain(std::string_view utf8) {
  for (char c : utf8)
    if (kNeedsEscape[static_cast<unsigned char>(c)]) return false;
  return true;
}

void write_scan_item(std::string& out, const ScanItem& item) {
  const auto whole = [](const std::string& text) { return TextPieces{{}, 0, text, false}; };
  write_scan_item(out, {item.id, item.type, whole(item.name), whole(item.suggestedName),
                        whole(item.relativePath), whole(item.suggestedRelativePath),
                        whole(item.sourcePath), whole(item.targetPath), item.changed,
                        item.pathChanged, item.lengthTrimmed, item.dedupeNumbered, &item.warnings});
}

void write_scan_item(std::string& out, const ScanItemPieces& item) {
  // Each key with the punctuation before it in one append: a reply holds one
  // such record per entry.
  out.append("{\"id\":");
  write_uint(out, item.id);
  out.append(",\"type\":");
  write_json_string(out, item.type);
  const std::pair<std::string_view, const TextPieces&> texts[] = {
      {",\"name\":", item.name},
      {",\"suggestedName\":", item.suggestedName},
      {",\"relativePath\":", item.relativePath},
      {",\"suggestedRelativePath\":", item.suggestedRelativePath},
      {",\"sourcePath\":", item.sourcePath},
      {",\"targetPath\":", item.targetPath}};
  for (const auto& [key, text] : texts) {
    out.append(key);
    write_text_pieces(out, text);
  }
  const std::pair<std::string_view, bool> flags[] = {{",\"changed\":", item.changed},
                                                     {",\"pathChanged\":", item.pathChanged},
                                                     {",\"lengthTrimmed\":", item.lengthTrimmed},
                                                     {",\"dedupeNumbered\":", item.dedupeNumbered}};
  for (const auto& [key, flag] : flags) {
    out.append(key);
    write_bool(out, flag);
  }
  out.append(",\"warnings\":");
  if (item.warnings) {
    write_string_list(out, *item.warnings);
  } else {
    out.append("[]");
  }
  out.push_back('}');
}

void write_applied_item(std::string& out, const AppliedItem& item) {
  out.push_back('{');
  write_key(out, "type", true);
  write_json_string(out, item.type);
  write_key(out, "from", false);
  write_json_string(out, item.from);
  write_key(out, "to", false);
  write_json_string(out, item.to);
  out.push_back('}');
}

void write_failed_item(std::string& out, const FailedItem& item) {
  out.push_back('{');
  write_key(out, "type", true);
  write_json_string(out, item.type);
  write_key(out, "from", false);
  write_json_string(out, item.from);
  write_key(out, "to", false);
  write_json_string(out, item.to);
  write_key(out, "error", false);
  write_json_string(out, item.error);
  out.push_back('}');
}

void write_scan_result_head(std::string& out, std::string_view root, const Options& options,
                            std::uint64_t total, std::uint64_t changeCount,
                            std::uint64_t blockedCount, std::uint64_t noticeCount) {
  out.push_back('{');
  write_key(out, "root", true);
  write_json_string(out, root);
  write_key(out, "options", false);
  write_options(out, options);
  write_key(out, "total", false);
  write_uint(out, total);
  write_key(out, "changeCount", false);
  write_uint(out, changeCount);
  write_key(out, "blockedCount", false);
  write_uint(out, blockedCount);
  write_key(out, "noticeCount", false);
  write_uint(out, noticeCount);
  write_key(out, "items", false);
  out.push_back('[');
}

std::string write_scan_result(const ScanResult& r) {
  std::string out;
  // Close to the final size, so that the buffer of a large scan is not
  // copied while it grows.
  std::size_t size = 512 + r.root.size();
  for (const ScanItem& item : r.items) {
    size += 260 + item.name.size() + item.suggestedName.size() + item.relativePath.size() +
            item.suggestedRelativePath.size() + item.sourcePath.size() + item.targetPath.size();
    for (const std::string& w : item.warnings) size += w.size() + 3;
  }
  out.reserve(size);
  write_scan_result_head(out, r.root, r.options, r.total, r.changeCount, r.blockedCount,
                         r.noticeCount);
  for (std::size_t i = 0; i < r.items.size(); ++i) {
    if (i) out.push_back(',');
    write_scan_item(out, r.items[i]);
  }
  out.append("]}");
  return out;
}

std::string write_apply_result(const ApplyResult& r) {
  std::string out;
  out.push_back('{');
  write_key(out, "appliedCount", true);
  write_uint(out, r.appliedCount);
  write_key(out, "failedCount", false);
  write_uint(out, r.failedCount);
  write_key(out, "applied", false);
  write_list(out, r.applied, write_applied_item);
  write_key(out, "failed", false);
  write_list(out, r.failed, write_failed_item);
  write_key(out, "logPath", false);
  write_json_string(out, r.logPath);
  out.push_back('}');
  return out;
}

std::string write_folder_selection(const FolderSelection& s) {
  std::string out = "{";
  write_key(out, "root", true);
  write_json_string(out, s.root);
  out.push_back('}');
  return out;
}

json options_to_value(const Options& o) {
  json v = json::object();
  v["caseMode"] = o.caseMode;
  v["ignoreHiddenSystem"] = o.ignoreHiddenSystem;
  v["filesOnly"] = o.filesOnly;
  v["ignoreSubfolders"] = o.ignoreSubfolders;
  v["hidePaths"] = o.hidePaths;
  v["spaceMode"] = o.spaceMode;
  v["numberPaddingMode"] = o.numberPaddingMode;
  v["numberPadding"] = o.numberPadding;
  v["maxLength"] = o.maxLength;
  v["effectiveNumberPadding"] = o.effectiveNumberPadding;
  return v;
}

json applied_item_to_value(const AppliedItem& item) {
  return json{{"type", item.type}, {"from", item.from}, {"to", item.to}};
}

json failed_item_to_value(const FailedItem& item) {
  return json{{"type", item.type}, {"from", item.from}, {"to", item.to}, {"error", item.error}};
}

std::string describe_options() { return "struct Options"; }

std::string describe_json_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + format_float(v.get<double>()) + "`";
    case json::value_t::string: return "string " + quote_for_message(v.get<std::string>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    case json::value_t::discarded: return "null";
  }
  return "null";
}

std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

Result<std::uint32_t> read_u32(const json& v) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > 0xFFFFFFFFull)
      return Result<std::uint32_t>::failure("invalid value: " + describe_json_value(v) + ", expected u32");
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < 0 || n > 0xFFFFFFFFll)
      return Result<std::uint32_t>::failure("invalid value: " + describe_json_value(v) + ", expected u32");
    return static_cast<std::uint32_t>(n);
  }
  return Result<std::uint32_t>::failure(invalid_type(v, "u32"));
}

std::optional<std::size_t> options_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kOptionFields.size(); ++i)
    if (kOptionFields[i] == key) return i;
  return std::nullopt;
}

Result<Options> read_options_map(const json& object) {
  Options o;
  std::array<bool, 10> given{};
  // nlohmann's object is a std::map: iteration is in byte order of the keys,
  // so the first faulty value reported is the one whose key sorts first.
  for (const auto& [key, value] : object.items()) {
    const auto field = options_field_index(key);
    if (!field) continue;
    if (auto err = set_field(o, *field, value); !err.empty()) return Result<Options>::failure(err);
    given[*field] = true;
  }
  for (std::size_t field : {kCaseMode, kIgnoreHiddenSystem, kSpaceMode, kNumberPaddingMode,
                            kNumberPadding, kMaxLength}) {
    if (!given[field])
      return Result<Options>::failure("missing field `" + std::string(kOptionFields[field]) + "`");
  }
  return o;
}

Result<Options> read_options_seq(const json& array) {
  Options o;
  const std::size_t n = array.size();
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 10); ++i) {
    if (auto err = set_field(o, i, array[i]); !err.empty()) return Result<Options>::failure(err);
  }
  const std::string short_array = ", expected struct Options with 10 elements";
  if (n < 2) return Result<Options>::failure("invalid length " + std::to_string(n) + short_array);
  // The three booleans after the first default when the array ends there, so
  // the array is then found short at the next required field.
  if (n < 5) return Result<Options>::failure("invalid length 5" + short_array);
  if (n < 9) return Result<Options>::failure("invalid length " + std::to_string(n) + short_array);
  if (n > 10)
    return Result<Options>::failure("invalid length " + std::to_string(n) +
                                    ", expected fewer elements in array");
  return o;
}

Result<Options> read_options_argument(const json& value) {
  if (value.is_object()) return read_options_map(value);
  if (value.is_array()) return read_options_seq(value);
  return Result<Options>::failure(invalid_type(value, describe_options()));
}

}  // namespace clarimo
