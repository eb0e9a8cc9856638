// Helpers for disk tests: a fresh temporary folder per test, a scoped change
// of the current directory, and small file helpers. Portable: std::filesystem
// only. Included by tests, never by the library.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/records.hpp"

namespace clarimo::testing {

// The options the page sends by default: case kept, "_" for spaces, no
// padding, names up to 120 characters.
inline Options page_options() {
  Options o;
  o.caseMode = "preserve";
  o.spaceMode = "underscore";
  o.numberPaddingMode = "auto";
  o.numberPadding = "auto";
  o.maxLength = 120;
  return o;
}

// A new, empty folder under the system's temporary folder, removed with all
// its contents when the object goes. Its path is canonical (links resolved),
// as the scan reports roots.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::ostringstream name;
      name << "clarimo-test-" << std::hex << random();
      std::error_code ec;
      if (std::filesystem::create_directory(base / name.str(), ec)) {
        path_ = std::filesystem::canonical(base / name.str());
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary folder");
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir() {
    std::error_code ec;
    // Entries without write permission would stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code ignored;
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Makes `folder` the current directory until the object goes, then returns
// to the one before. Tests that write the run record use it so that the
// record's "outputs" folder lands in their own temporary folder.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
  ~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }

 private:
  std::filesystem::path previous_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content = {}) {
  if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace clarimo::testing
