// The page files built into the program: a fixed table of Brotli streams keyed
// by path, and the rule by which a request of the web view is answered from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clarimo {

// One stored file: its key ("/" separated, one leading "/", case-sensitive)
// and one complete Brotli stream. Several keys may point at the same stream.
struct StoredAsset {
  std::string_view key;
  const std::uint8_t* data;
  std::size_t size;
};

// A read-only view of a table of stored files. Copies share the stored data,
// which must outlive every copy (the embedded table is static data). Safe to
// read from any thread at once: `get` keeps no state between calls.
class AssetTable {
 public:
  AssetTable() = default;  // an empty table
  // `entries` must be sorted by key, byte for byte, with no key twice.
  explicit AssetTable(std::span<const StoredAsset> entries) : entries_(entries) {}

  // The table generated from web/ at build time.
  static AssetTable embedded();

  // The decoded bytes of the entry whose key equals `key` exactly, as a new
  // buffer owned by the caller; nothing for an unknown key or a stream that
  // does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  std::span<const StoredAsset> entries() const { return entries_; }

 private:
  const StoredAsset* find(std::string_view key) const;

  std::span<const StoredAsset> entries_;
};

inline constexpr std::string_view kIndexKey = "/index.html";

// The content type served for a key, by its extension: "text/html",
// "text/javascript", "text/css", "image/png", "image/vnd.microsoft.icon";
// "application/octet-stream" for anything else.
std::string_view content_type_for(std::string_view key);

// The key that a request path names: the query and fragment are dropped,
// percent escapes decoded, and an empty path or "/" names the index page.
std::string key_for_request_path(std::string_view path);

struct ServedFile {
  std::string key;  // the entry actually served
  std::string_view content_type;
  std::vector<std::uint8_t> bytes;
};

// Answers one request by its path alone: the named file, or the index page
// for any path outside the table (or one whose stream does not decode).
// Nothing only when the index page itself cannot be served.
std::optional<ServedFile> serve_request(const AssetTable& table, std::string_view path);

}  // namespace clarimo
