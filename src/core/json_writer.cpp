#include "core/json_writer.hpp"

#include <array>
#include <charconv>
#include <type_traits>
#include <utility>
#include <variant>

namespace clarimo {
namespace {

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

// The two-character escapes of JSON; the other bytes that need an escape are
// written as "\u00XX".
constexpr std::array<std::string_view, 256> kShortEscapes = [] {
  std::array<std::string_view, 256> table{};
  table['"'] = "\\\"";
  table['\\'] = "\\\\";
  table['\b'] = "\\b";
  table['\f'] = "\\f";
  table['\n'] = "\\n";
  table['\r'] = "\\r";
  table['\t'] = "\\t";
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
    if (!kShortEscapes[c].empty()) {
      out.append(kShortEscapes[c]);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(utf8.substr(run));
}

// A JSON string of the pieces' text: quotation marks around head,
// separator and tail, each escaped unless it is known to need nothing.
void write_text_pieces(std::string& out, const TextPieces& text) {
  out.push_back('"');
  if (text.escape_free) {
    out.append(text.head);
  } else {
    append_escaped(out, text.head);
  }
  if (text.separator) append_escaped(out, std::string_view(&text.separator, 1));
  if (text.escape_free) {
    out.append(text.tail);
  } else {
    append_escaped(out, text.tail);
  }
  out.push_back('"');
}

// The members that an applied and a failed item share, in declared order.
void write_move_members(std::string& out, EntryKind type, std::string_view from,
                        std::string_view to) {
  write_key(out, "type", true);
  write_json_string(out, entry_kind_text(type));
  write_key(out, "from", false);
  write_json_string(out, from);
  write_key(out, "to", false);
  write_json_string(out, to);
}

}  // namespace

void write_json_string(std::string& out, std::string_view utf8) {
  out.push_back('"');
  append_escaped(out, utf8);
  out.push_back('"');
}

void write_option_value(std::string& out, const Options& o, const OptionField& field) {
  std::visit(
      [&](auto member) {
        const auto& value = o.*member;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_enum_v<Value>) {
          write_json_string(out, mode_text(value));
        } else if constexpr (std::is_same_v<Value, bool>) {
          write_bool(out, value);
        } else {
          write_uint(out, value);
        }
      },
      field.member);
}

void write_options(std::string& out, const Options& o) {
  out.push_back('{');
  for (const OptionField& field : kOptionFields) {
    write_key(out, field.key, field.key == kOptionFields.front().key);
    write_option_value(out, o, field);
  }
  out.push_back('}');
}

bool json_escape_free(std::string_view utf8) {
  for (char c : utf8)
    if (kNeedsEscape[static_cast<unsigned char>(c)]) return false;
  return true;
}

std::size_t json_escaped_size(std::string_view utf8) {
  std::size_t size = utf8.size();
  for (char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (!kNeedsEscape[byte]) continue;
    // Written as itself's short escape, or as "\u00" and two digits.
    size += (kShortEscapes[byte].empty() ? 6 : kShortEscapes[byte].size()) - 1;
  }
  return size;
}

void write_scan_item(std::string& out, const ScanItemPieces& item) {
  // Each key with the punctuation before it in one append: a reply holds one
  // such record per entry.
  out.append("{\"id\":");
  write_uint(out, item.id);
  out.append(",\"type\":");
  write_json_string(out, entry_kind_text(item.type));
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
  write_move_members(out, item.type, item.from, item.to);
  out.push_back('}');
}

void write_failed_item(std::string& out, const FailedItem& item) {
  out.push_back('{');
  write_move_members(out, item.type, item.from, item.to);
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

std::string write_apply_result(const ApplyResult& r) {
  // The reply's size when no text needs escaping, so that the buffer of a
  // large apply is made once instead of copied at every doubling.
  constexpr std::size_t kMoveSize = sizeof(R"({"type":"folder","from":"","to":""},)");
  constexpr std::size_t kErrorSize = sizeof(R"(,"error":"")");
  std::size_t size = 128 + r.logPath.size();
  for (const AppliedItem& item : r.applied) size += kMoveSize + item.from.size() + item.to.size();
  for (const FailedItem& item : r.failed)
    size += kMoveSize + kErrorSize + item.from.size() + item.to.size() + item.error.size();
  std::string out;
  out.reserve(size);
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

}  // namespace clarimo
