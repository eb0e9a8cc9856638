/*
 * Serves the page files built into the program. find looks up a key by binary search in the sorted
 * table. get decompresses that entry's Brotli stream into a fresh buffer. serve_request turns a
 * request path into a key and falls back to the index page when that key is missing or does not
 * decode. It then labels the file with a content type chosen by extension.
 */
#include "app/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "app/embedded_data.hpp"
#include "platform/text.hpp"

namespace clarimo {

AssetTable AssetTable::embedded() {
  return AssetTable(std::span<const StoredAsset>(embedded::kAssets, embedded::kAssetCount));
}

const StoredAsset* AssetTable::find(std::string_view key) const {
  // The generator sorts the keys, so one binary search settles any lookup.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const StoredAsset& e, std::string_view k) { return e.key < k; });
  // lower_bound stops at the first key not below the one sought, so a key that is only a prefix of
  // a stored key, such as "/index.htm", lands on that stored key and is turned away here.
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const StoredAsset* entry = find(key);
  if (!entry) return std::nullopt;

  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = entry->data;
  std::size_t available_in = entry->size;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // With no output buffer passed, the decoder keeps its own. BrotliDecoderTakeOutput then hands
  // over whatever was produced, and the loop goes on while the decoder reports it needs more
  // output space.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr,
                                           nullptr);
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.insert(out.end(), chunk, chunk + size);
  }
  // A stream that stops early (NEEDS_MORE_INPUT), has bytes after its end or
  // is corrupt is treated as a missing entry.
  const bool complete = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!complete) return std::nullopt;
  return out;
}

std::string_view content_type_for(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  if (key.ends_with(".png")) return "image/png";
  if (key.ends_with(".ico")) return "image/vnd.microsoft.icon";
  return "application/octet-stream";
}

// Example: "/app.js?v=1#x" becomes "/app.js", and "?v=1" leaves an empty path that becomes "/" and
// so the index key. Decoding only after the cut means an escaped "?" (%3F) stays part of the key.
std::string key_for_request_path(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  std::string key;
  if (path.empty() || path.front() != '/') key.push_back('/');
  key += text::percent_decode(path);
  if (key == "/") return std::string(kIndexKey);
  return key;
}

std::optional<ServedFile> serve_request(const AssetTable& table, std::string_view path) {
  std::string key = key_for_request_path(path);
  auto bytes = table.get(key);
  if (!bytes) {
    // key changes to the index key before the content type is picked, so the type matches the file
    // actually served.
    key = std::string(kIndexKey);
    bytes = table.get(key);
    if (!bytes) return std::nullopt;
  }
  ServedFile file;
  file.content_type = content_type_for(key);
  file.key = std::move(key);
  file.bytes = std::move(*bytes);
  return file;
}

}  // namespace clarimo
