// A build step's files: its inputs read whole, and its output written to
// OUTPUT.tmp and renamed onto OUTPUT, so an interrupted build never leaves
// half a file behind for the next step to compile.
#pragma once

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

// The bytes of the file at `path`, or nullopt when it cannot be read.
inline std::optional<std::string> read_build_input(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` to `output`; on failure says why on stderr, prefixed with
// `tool`, and returns false.
inline bool write_build_output(const char* tool, const std::filesystem::path& output,
                               const std::string& text) {
  const std::filesystem::path temp = output.string() + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary);
    file << text;
    if (!file) {
      std::cerr << tool << ": cannot write " << temp << "\n";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::cerr << tool << ": cannot write " << output << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}
