/*
 * Checks the embedded page table against the page folder it was built from. Small helpers read the
 * source file for a key, walk a PNG's chunks and CRCs, split an ICO file into its images, and
 * decode a plain 8-bit RGBA PNG. The tests check that the table's keys are exactly the folder's
 * files plus the build-made entries and that every entry decodes to its source bytes. They also
 * check that every PNG is intact, that the favicon's smallest image equals the window icon, and
 * how lookups, request paths, content types and damaged streams are handled.
 */
#include "app/asset_table.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/embedded_data.hpp"

namespace clarimo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The entries that the build makes from the page folder's files, each with
// the file it wrote: the English script, joined from the page script and the
// English text table, and the desktop preview page, made from the index page.
struct MadeEntry {
  // The table key of a made entry.
  const char* key;
  // The path of the file the build wrote, given by a build-time macro.
  const char* file;
};
const MadeEntry kMadeEntries[] = {
    {"/en/app.js", CLARIMO_ENGLISH_SCRIPT},
    {"/desktop-preview.html", CLARIMO_PREVIEW_PAGE},
};

// The file an entry was made from: the page folder's own file, or the one the
// build made.
Bytes read_source(const std::string& key) {
  // substr(1) drops the key's leading "/" so it joins under the folder. A made entry's key
  // replaces that path with the build's file.
  fs::path path = fs::path(CLARIMO_WEB_DIR) / key.substr(1);
  for (const MadeEntry& made : kMadeEntries) {
    if (key == made.key) path = made.file;
  }
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a big-endian word, the byte order of PNG lengths and CRCs; le32 below reads the
// little-endian words of an ICO directory.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Checks the signature, that every chunk's CRC holds and that the file ends
// with IEND; returns the failure, or an empty text.
std::string png_problem(const Bytes& png) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return "no PNG signature";
  std::size_t pos = 8;
  std::string last;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 + length.
  // The CRC covers the type and the data, so it starts at pos + 4 and spans length + 4 bytes.
  // IEND, with no data, takes exactly 12 bytes.
  while (pos + 12 <= png.size()) {
    const std::uint32_t length = be32(&png[pos]);
    if (pos + 12 + length > png.size()) return "chunk runs past the end";
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &png[pos + 4], length + 4));
    last.assign(png.begin() + pos + 4, png.begin() + pos + 8);
    if (crc != be32(&png[pos + 8 + length])) return "bad CRC in chunk " + last;
    pos += 12 + length;
  }
  // pos != size catches leftover bytes too short to form a chunk.
  if (pos != png.size() || last != "IEND") return "does not end with IEND";
  return "";
}

struct IcoImage {
  int size;
  int bits;
  Bytes png;
};

// An ICO header is 6 bytes with the image count in bytes 4 and 5. Each 16-byte directory entry
// gives the width in byte 0 (0 meaning 256), the bit count in bytes 6 and 7, the size at 8 and the
// offset at 12. The loop stops at a directory entry or an image that runs past the end.
std::vector<IcoImage> ico_images(const Bytes& ico) {
  std::vector<IcoImage> images;
  if (ico.size() < 6) return images;
  const int count = ico[4] | (ico[5] << 8);
  for (int i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<int>(ico.size()); ++i) {
    const std::uint8_t* entry = &ico[6 + 16 * i];
    const std::uint32_t length = le32(entry + 8), offset = le32(entry + 12);
    if (std::size_t{offset} + length > ico.size()) break;
    images.push_back({entry[0] ? entry[0] : 256, entry[6] | (entry[7] << 8),
                      Bytes(ico.begin() + offset, ico.begin() + offset + length)});
  }
  return images;
}

// Decodes an 8-bit RGBA PNG into rows of RGBA (enough for our artwork).
Bytes decode_rgba(const Bytes& png, std::uint32_t& width, std::uint32_t& height) {
  Bytes idat;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t length = be32(&png[pos]);
    const std::string kind(png.begin() + pos + 4, png.begin() + pos + 8);
    if (kind == "IHDR") {
      width = be32(&png[pos + 8]);
      height = be32(&png[pos + 12]);
      if (png[pos + 16] != 8 || png[pos + 17] != 6) return {};
    }
    if (kind == "IDAT") idat.insert(idat.end(), &png[pos + 8], &png[pos + 8] + length);
    pos += 12 + length;
  }
  const std::size_t stride = width * 4;
  Bytes raw(height * (stride + 1));
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK) return {};
  Bytes out(height * stride);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    for (std::size_t x = 0; x < stride; ++x) {
      // a, b and c are the same byte of the left, upper and upper-left pixels, taken from rows
      // already reconstructed; outside the image they are 0. The predicted array is indexed by PNG
      // filter type: none, sub, up, average and Paeth.
      const int a = x >= 4 ? out[y * stride + x - 4] : 0;
      const int b = y ? out[(y - 1) * stride + x] : 0;
      const int c = (x >= 4 && y) ? out[(y - 1) * stride + x - 4] : 0;
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      const int predicted[] = {0, a, b, (a + b) / 2, paeth};
      if (filter > 4) return {};
      // The uint8_t cast wraps the sum modulo 256, as PNG filtering defines it.
      out[y * stride + x] =
          static_cast<std::uint8_t>(raw[y * (stride + 1) + 1 + x] + predicted[filter]);
    }
  }
  return out;
}

// Keys are built as "/" plus the path relative to the folder with "/" separators, matching the
// table's key form.
TEST(AssetTable, EveryFileOfThePageFolderIsAnEntryThatDecodesToItsBytes) {
  const AssetTable table = AssetTable::embedded();
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(CLARIMO_WEB_DIR)) {
    if (entry.is_regular_file()) {
      files.insert("/" + fs::relative(entry.path(), CLARIMO_WEB_DIR).generic_string());
    }
  }
  for (const MadeEntry& made : kMadeEntries) files.insert(made.key);
  std::set<std::string> keys;
  for (const StoredAsset& entry : table.entries()) keys.insert(std::string(entry.key));
  EXPECT_EQ(keys, files);
  for (const std::string& key : keys) {
    auto bytes = table.get(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(*bytes, read_source(key)) << key;
  }
}

// The PNGs held inside the favicon are checked as well as the stored PNG files.
TEST(AssetTable, EveryPngChecksumHolds) {
  const AssetTable table = AssetTable::embedded();
  for (const StoredAsset& entry : table.entries()) {
    if (content_type_for(entry.key) != "image/png") continue;
    EXPECT_EQ(png_problem(*table.get(entry.key)), "") << entry.key;
  }
  for (const IcoImage& image : ico_images(*table.get("/images/favicon.ico"))) {
    EXPECT_EQ(png_problem(image.png), "") << "favicon.ico, " << image.size << " px";
  }
}

// There must be six images, in ascending size order, each 32-bit, square and decodable. The
// 16-pixel one must equal the embedded window icon byte for byte.
TEST(AssetTable, FaviconHoldsSixPngImagesAndItsSmallestIsTheWindowIcon) {
  const AssetTable table = AssetTable::embedded();
  const std::vector<IcoImage> images = ico_images(*table.get("/images/favicon.ico"));
  const int sizes[] = {16, 32, 48, 64, 128, 256};
  ASSERT_EQ(images.size(), std::size(sizes));
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].size, sizes[i]) << i;
    EXPECT_EQ(images[i].bits, 32) << i;
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(decode_rgba(images[i].png, width, height).empty()) << i;
    EXPECT_EQ(width, static_cast<std::uint32_t>(sizes[i])) << i;
    EXPECT_EQ(height, width) << i;
  }
  std::uint32_t width = 0, height = 0;
  const Bytes rgba = decode_rgba(images[0].png, width, height);
  EXPECT_EQ(rgba,
            Bytes(std::begin(embedded::kWindowIconRgba), std::end(embedded::kWindowIconRgba)));
}

// Two keys may point at one stream. The pointer and size must match, and both must decode alike.
TEST(AssetTable, TheTwoIconKeysShareOneStream) {
  const AssetTable table = AssetTable::embedded();
  const StoredAsset* touch = nullptr;
  const StoredAsset* fav = nullptr;
  std::set<const std::uint8_t*> streams;
  for (const StoredAsset& entry : table.entries()) {
    if (entry.key == "/images/apple-touch-icon.png") touch = &entry;
    if (entry.key == "/images/FavIcon_VLS_Clarimo.png") fav = &entry;
    streams.insert(entry.data);
  }
  ASSERT_TRUE(touch && fav);
  EXPECT_EQ(touch->data, fav->data);
  EXPECT_EQ(touch->size, fav->size);
  EXPECT_EQ(*table.get(touch->key), *table.get(fav->key));
}

// get does no normalising: it strips no query, ignores no case, adds no slash, and treats neither
// an empty key nor "/" as the index.
TEST(AssetTable, GetIsAnExactMatch) {
  const AssetTable table = AssetTable::embedded();
  const char* missing[] = {"",
                           "/",
                           "index.html",
                           "/Index.html",
                           "/index.html/",
                           "/index.htm",
                           "/index.html?v=1",
                           "/en",
                           "/images/"};
  for (const char* key : missing) EXPECT_FALSE(table.get(key).has_value()) << key;
}

// "/APP.JS" falls back to the index because keys are case-sensitive. "/en/" and "/../index.html"
// are not keys as they stand, so they also fall back.
TEST(AssetTable, RequestsAreAnsweredByTheirPathAlone) {
  const AssetTable table = AssetTable::embedded();
  struct Case {
    const char* path;
    const char* served;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/app.js?v=20240601", "/app.js"},
      {"/app.js?", "/app.js"},
      {"/styles.css?v=3#top", "/styles.css"},
      {"/en/app.js", "/en/app.js"},
      {"/en/index.html#x", "/en/index.html"},
      {"/images/favicon.ico", "/images/favicon.ico"},
      {"/assets/logos/logo%43.png", "/assets/logos/logoC.png"},
      {"/nothing.js", "/index.html"},
      {"/APP.JS", "/index.html"},
      {"/en/", "/index.html"},
      {"/../index.html", "/index.html"},
      {"?v=1", "/index.html"},
  };
  for (const Case& c : cases) {
    auto file = serve_request(table, c.path);
    ASSERT_TRUE(file.has_value()) << c.path;
    EXPECT_EQ(file->key, c.served) << c.path;
    EXPECT_EQ(file->bytes, read_source(c.served)) << c.path;
    EXPECT_EQ(file->content_type, content_type_for(c.served)) << c.path;
  }
}

TEST(AssetTable, ContentTypesFollowTheKind) {
  struct Case {
    const char* key;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/en/index.html", "text/html"},
      {"/app.js", "text/javascript"},
      {"/styles.css", "text/css"},
      {"/images/apple-touch-icon.png", "image/png"},
      {"/images/favicon.ico", "image/vnd.microsoft.icon"},
      {"/README", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

TEST(AssetTable, ADamagedStreamIsAMissingEntry) {
  const AssetTable real = AssetTable::embedded();
  const StoredAsset* app = nullptr;
  const StoredAsset* index = nullptr;
  for (const StoredAsset& entry : real.entries()) {
    if (entry.key == "/app.js") app = &entry;
    if (entry.key == kIndexKey) index = &entry;
  }
  ASSERT_TRUE(app && index);
  static const std::uint8_t kGarbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  // This copies the stream and adds one byte, so decoding ends with input left over and fails the
  // available_in == 0 check.
  Bytes longer(app->data, app->data + app->size);
  longer.push_back(0);
  struct Case {
    const char* what;
    StoredAsset entry;
  };
  const Case cases[] = {
      {"truncated", {"/app.js", app->data, app->size / 2}},
      {"empty", {"/app.js", app->data, 0}},
      {"garbage", {"/app.js", kGarbage, sizeof kGarbage}},
      {"trailing bytes", {"/app.js", longer.data(), longer.size()}},
  };
  for (const Case& c : cases) {
    // "/app.js" sorts before "/index.html", so this two-entry table keeps the sorted order the
    // constructor requires.
    const StoredAsset entries[] = {c.entry, *index};
    const AssetTable table{std::span<const StoredAsset>(entries)};
    EXPECT_FALSE(table.get("/app.js").has_value()) << c.what;
    auto served = serve_request(table, "/app.js?v=1");
    ASSERT_TRUE(served.has_value()) << c.what;
    EXPECT_EQ(served->key, "/index.html") << c.what;
  }
  // Without a usable index page nothing can be served.
  const StoredAsset broken_index[] = {{"/index.html", kGarbage, sizeof kGarbage}};
  EXPECT_FALSE(serve_request(AssetTable{std::span<const StoredAsset>(broken_index)}, "/"));
}

}  // namespace
}  // namespace clarimo
