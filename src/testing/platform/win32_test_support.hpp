// For the tests that run only on Windows: where the test programs lie, and
// environment variables set for the length of one case. Texts are UTF-8.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace clarimo::win32_test {

// The folder of the running test program, where the programs it starts lie.
std::string program_folder();

// The process's environment variable, "" when it is not set.
std::string environment(const std::string& name);

// Sets an environment variable of this process, and so of the programs it
// starts, while it lives, or removes it (std::nullopt); the earlier value, or
// its absence, comes back after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::optional<std::string>& value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::wstring name_;
  bool had_value_;
  std::wstring old_value_;
};

// Whether the tests run under Wine rather than Windows: some behaviour of
// Windows is not emulated there (see the tests that skip).
bool under_wine();

// The bytes as two lower-case hexadecimal digits each, the form in which the
// tests hand bytes to the programs they start.
std::string hex(const std::string& bytes);

// Entries made, listed and removed through the system's own calls, for names
// that std::filesystem cannot convert (an unpaired UTF-16 surrogate). Paths
// are native; each call returns the system's error code, 0 on success.
unsigned long make_folder(const std::wstring& path);
unsigned long make_file(const std::wstring& path, const std::string& content = {});
unsigned long remove_entry(const std::wstring& path);

// Every entry below `folder`, by its native path relative to it (one backslash
// between names): the content of a file, "<dir>" for a folder.
std::map<std::wstring, std::string> tree_contents(const std::wstring& folder);

}  // namespace clarimo::win32_test
