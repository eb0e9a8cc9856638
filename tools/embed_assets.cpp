// embed_assets WEB_DIR OUTPUT_CPP [KEY=FILE ...]: the build step that turns
// the page folder into the program's embedded data. Every regular file under
// WEB_DIR becomes one entry keyed by its "/"-separated relative path with a
// leading "/", compressed to one Brotli stream; files with identical bytes
// share one stream. A KEY=FILE argument takes entry KEY's bytes from FILE, a
// file the build made: in place of the page folder's source of it, or as an
// entry of its own that the folder does not hold (KEY then begins with "/").
// It also decodes the 16-pixel image of images/favicon.ico into the window
// icon's RGBA bytes. The output is written to a temporary file and renamed,
// so an interrupted build never leaves half a table behind.
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "build_output.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::optional<Bytes> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes compress(const Bytes& input) {
  Bytes out(BrotliEncoderMaxCompressedSize(input.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), input.data(), &size, out.data())) {
    return {};
  }
  out.resize(size);
  return out;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Decodes an 8-bit RGBA, non-interlaced PNG (the form our artwork is written
// in) into rows of RGBA; anything else is an error.
bool decode_rgba_png(const Bytes& png, int expected_size, Bytes& rgba, std::string& error) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin())) {
    error = "not a PNG";
    return false;
  }
  std::uint32_t width = 0, height = 0;
  Bytes idat;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t length = be32(&png[pos]);
    if (pos + 12 + length > png.size()) break;
    const std::string kind(png.begin() + pos + 4, png.begin() + pos + 8);
    const std::uint8_t* body = &png[pos + 8];
    if (kind == "IHDR") {
      width = be32(body);
      height = be32(body + 4);
      if (body[8] != 8 || body[9] != 6 || body[12] != 0) {
        error = "the 16-pixel icon must be 8-bit RGBA, not interlaced";
        return false;
      }
    } else if (kind == "IDAT") {
      idat.insert(idat.end(), body, body + length);
    }
    pos += 12 + length;
  }
  if (width != static_cast<std::uint32_t>(expected_size) || height != width) {
    error = "the icon image is not " + std::to_string(expected_size) + " pixels square";
    return false;
  }
  const std::size_t stride = width * 4;
  Bytes raw(height * (stride + 1));
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK ||
      raw_size != raw.size()) {
    error = "the icon's image data does not inflate";
    return false;
  }
  rgba.assign(height * stride, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &rgba[y * stride];
    const std::uint8_t* up = y ? &rgba[(y - 1) * stride] : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= 4 ? row[x - 4] : 0;
      const int b = up ? up[x] : 0;
      const int c = (up && x >= 4) ? up[x - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = paeth(a, b, c);
          break;
        default:
          error = "bad PNG filter";
          return false;
      }
      row[x] = static_cast<std::uint8_t>(in[x] + predicted);
    }
  }
  return true;
}

// The PNG of the `size`-pixel image inside an ICO file.
bool ico_image(const Bytes& ico, int size, Bytes& png, std::string& error) {
  if (ico.size() < 6 || ico[0] != 0 || ico[1] != 0 || ico[2] != 1 || ico[3] != 0) {
    error = "favicon.ico is not an icon file";
    return false;
  }
  const int count = ico[4] | (ico[5] << 8);
  for (int i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    if (entry + 16 > ico.size()) break;
    const int width = ico[entry] ? ico[entry] : 256;
    const std::uint32_t length = le32(&ico[entry + 8]);
    const std::uint32_t offset = le32(&ico[entry + 12]);
    if (width != size) continue;
    if (std::size_t{offset} + length > ico.size()) break;
    png.assign(ico.begin() + offset, ico.begin() + offset + length);
    return true;
  }
  error = "favicon.ico holds no " + std::to_string(size) + "-pixel image";
  return false;
}

void write_array(std::ostringstream& out, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n";
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The page files by key, sorted byte for byte, each with the file its bytes
// are read from.
using PageFiles = std::map<std::string, fs::path>;

// The table to generate: one Brotli stream per distinct content, and each
// key with the index of its stream, in key order.
struct StoredTable {
  std::vector<Bytes> streams;
  std::vector<std::pair<std::string, std::size_t>> entries;
  Bytes favicon;  // the bytes of /images/favicon.ico; empty: the folder has none
};

// Every regular file under `web_dir`; nothing, after saying why, when the
// folder cannot be read or holds no file.
std::optional<PageFiles> list_page_folder(const fs::path& web_dir) {
  PageFiles files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(web_dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    files["/" + fs::relative(it->path(), web_dir).generic_string()] = it->path();
  }
  if (ec || files.empty()) {
    std::cerr << "embed_assets: cannot read the page folder " << web_dir << "\n";
    return std::nullopt;
  }
  return files;
}

// Points each KEY of the KEY=FILE arguments at its FILE; false, after saying
// why, for an argument that is not of that form.
bool take_made_files(char** first, char** last, PageFiles& files) {
  for (char** arg = first; arg != last; ++arg) {
    const std::string made = *arg;
    const std::size_t equals = made.find('=');
    if (equals == std::string::npos || equals == 0 || made.front() != '/' ||
        equals + 1 == made.size()) {
      std::cerr << "embed_assets: " << made << " is not KEY=FILE with a key that begins with /\n";
      return false;
    }
    files[made.substr(0, equals)] = made.substr(equals + 1);
  }
  return true;
}

// Reads and compresses every file; nothing, after saying why, when a file
// cannot be read or compressed.
std::optional<StoredTable> compress_files(const PageFiles& files) {
  StoredTable table;
  std::map<Bytes, std::size_t> stream_of_content;
  for (const auto& [key, path] : files) {
    auto bytes = read_file(path);
    if (!bytes) {
      std::cerr << "embed_assets: cannot read " << path << "\n";
      return std::nullopt;
    }
    if (key == "/images/favicon.ico") table.favicon = *bytes;
    auto found = stream_of_content.find(*bytes);
    if (found == stream_of_content.end()) {
      Bytes stream = compress(*bytes);
      if (stream.empty() && !bytes->empty()) {
        std::cerr << "embed_assets: Brotli failed on " << path << "\n";
        return std::nullopt;
      }
      found = stream_of_content.emplace(std::move(*bytes), table.streams.size()).first;
      table.streams.push_back(std::move(stream));
    }
    table.entries.emplace_back(key, found->second);
  }
  return table;
}

// The window icon's RGBA bytes, from the 16-pixel image of the favicon;
// nothing, after saying why, when there is no such image in the expected form.
std::optional<Bytes> window_icon_rgba(const Bytes& favicon) {
  Bytes icon_png, icon_rgba;
  std::string error;
  if (favicon.empty()) error = "the page folder has no images/favicon.ico";
  if (!error.empty() || !ico_image(favicon, 16, icon_png, error) ||
      !decode_rgba_png(icon_png, 16, icon_rgba, error)) {
    std::cerr << "embed_assets: " << error << "\n";
    return std::nullopt;
  }
  return icon_rgba;
}

// The C++ source that defines what app/embedded_data.hpp declares.
std::string generated_source(const StoredTable& table, const Bytes& icon_rgba) {
  std::ostringstream out;
  out << "// Generated by tools/embed_assets.cpp from the page folder. Do not edit.\n"
      << "#include \"app/embedded_data.hpp\"\n\nnamespace clarimo::embedded {\nnamespace {\n";
  for (std::size_t i = 0; i < table.streams.size(); ++i) {
    out << "const std::uint8_t kStream" << i << "[] = {";
    write_array(out, table.streams[i]);
    out << "};\n";
  }
  out << "}  // namespace\n\nconst StoredAsset kAssets[] = {\n";
  for (const auto& [key, stream] : table.entries) {
    out << "    {" << cpp_string(key) << ", kStream" << stream << ", sizeof kStream" << stream
        << "},\n";
  }
  out << "};\nconst std::size_t kAssetCount = " << table.entries.size() << ";\n\n"
      << "const std::uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4] = {";
  write_array(out, icon_rgba);
  out << "};\n\n}  // namespace clarimo::embedded\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: embed_assets WEB_DIR OUTPUT_CPP [KEY=FILE ...]\n";
    return 2;
  }
  auto files = list_page_folder(argv[1]);
  if (!files || !take_made_files(argv + 3, argv + argc, *files)) return 1;
  const auto table = compress_files(*files);
  if (!table) return 1;
  const auto icon_rgba = window_icon_rgba(table->favicon);
  if (!icon_rgba) return 1;
  return write_build_output("embed_assets", argv[2], generated_source(*table, *icon_rgba)) ? 0 : 1;
}
