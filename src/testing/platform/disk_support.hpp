// Helpers for disk tests: a fresh temporary folder per test, a scoped change
// of the current directory, small file helpers, and paths written with "/"
// in this system's own form. Portable: std::filesystem and the platform
// layer only, so that the platform's own tests can use them. Included by
// tests, never by a library.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/fs.hpp"

namespace clarimo::testing {

// The run record in `outputs` while an apply runs: the one file named
// ".json" (beside it may be the file that the final record is written into).
// Throws when there is none.
inline std::filesystem::path record_in(const std::filesystem::path& outputs) {
  for (const auto& entry : std::filesystem::directory_iterator(outputs))
    if (entry.path().extension() == ".json") return entry.path();
  throw std::runtime_error("no record in " + outputs.string());
}

// A path written with "/" (as "/r/B/c.txt" or "B/c.txt") in this system's
// form: its separator in place of "/", and where paths begin with a drive, a
// leading "/" standing for the root of drive C.
inline std::string os_path(std::string_view slashed) {
  std::string out;
  if (fs::kSeparatorText != '/' && slashed.starts_with('/')) out = "C:";
  for (char c : slashed) out.push_back(c == '/' ? fs::kSeparatorText : c);
  return out;
}
inline fs::NativePath os_native(std::string_view slashed) {
  return fs::from_utf8(os_path(slashed));
}
// A relative path, or the rest of a path after its folder ("/Mis Fotos"),
// written with "/", with this system's separator.
inline std::string os_rel(std::string slashed) {
  std::replace(slashed.begin(), slashed.end(), '/', fs::kSeparatorText);
  return slashed;
}
// A std::filesystem path of a UTF-8 text, whatever the system's code page.
inline std::filesystem::path u8path(std::string_view utf8) { return fs::from_utf8(utf8); }
// The error texts of a move onto a taken name and of an exclusive create of a
// taken name, with this system's codes.
inline std::string taken_name_error() {
  return fs::error_text(fs::kSeparatorText == '/' ? 17 : 183);
}
inline std::string taken_file_error() {
  return fs::error_text(fs::kSeparatorText == '/' ? 17 : 80);
}

// Why the current directory of a process can be neither renamed nor removed
// here, or nullopt where it can.
inline std::optional<std::string> why_current_directory_is_pinned() {
  if (fs::kSeparatorText == '/') return std::nullopt;
  return std::string("Windows holds the current directory open: it cannot be renamed or removed");
}

// Why entries named by bytes that are not UTF-8, or by names with
// characters Windows refuses, cannot be made here; nullopt where they can.
inline std::optional<std::string> why_names_are_not_bytes() {
  if (fs::kSeparatorText == '/') return std::nullopt;
  return std::string("Windows names are UTF-16 and refuse some characters: no such name here");
}

// The UTF-8 text of a path of std::filesystem.
inline std::string utf8_of(const std::filesystem::path& path) { return fs::to_utf8(path.native()); }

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
        native_ = fs::canonical_folder(path_.native()).value_or(path_.native());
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

  // The folder for std::filesystem.
  const std::filesystem::path& path() const { return path_; }
  // The folder as the scan reports it as a root: its canonical form as the
  // platform layer gives it (on Windows with the extended-length prefix,
  // which std::filesystem does not read), as text and natively.
  std::string str() const { return fs::to_utf8(native_); }
  const fs::NativePath& native() const { return native_; }

 private:
  std::filesystem::path path_;
  fs::NativePath native_;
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

// Why this system's listings cannot tell a symbolic link to a folder from the
// folder, or nullopt when they can. Wine shows such a link as a folder with
// reparse tag 0, where Windows gives the link's own tag.
inline std::optional<std::string> why_links_are_not_listed_as_links() {
  ScopedTempDir dir;
  std::error_code ec;
  std::filesystem::create_directory(dir.path() / "folder", ec);
  std::filesystem::create_directory_symlink(dir.path() / "folder", dir.path() / "link", ec);
  // mingw-w64's std::filesystem makes no links at all.
  if (ec) return "symbolic links cannot be made here: " + ec.message();
  const Result<fs::FolderListing> listing = fs::list_folder(dir.native());
  if (!listing.ok()) return "the test folder cannot be listed: " + listing.error();
  for (const fs::FolderEntry& entry : listing->entries)
    if (fs::to_utf8(entry.name) == "link" && (entry.is_folder || !entry.is_link))
      return std::string("this system (Wine) lists a symbolic link to a folder as a plain folder");
  return std::nullopt;
}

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
