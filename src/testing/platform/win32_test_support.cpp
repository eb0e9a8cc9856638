/*
 * UTF-8 wrappers over Win32 calls for the Windows-only tests: the test program's folder,
 * environment variables read and set for a scope, bytes as hex, Wine detection, and files made,
 * removed and listed by native UTF-16 path. Texts cross between UTF-8 and UTF-16 through widen and
 * narrow, and the file helpers return Win32 error codes, 0 on success.
 */
#include "testing/platform/win32_test_support.hpp"

#include <vector>

#include "testing/platform/utf8_io.hpp"

namespace clarimo::win32_test {
namespace {

// A UTF-8 byte yields at most one UTF-16 unit, so utf8.size() units always suffice; a failed
// conversion returns 0, giving an empty string.
std::wstring widen(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  out.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                 static_cast<int>(out.size())));
  return out;
}

// The value, or nothing when the variable is not set.
bool read_environment(const std::wstring& name, std::wstring& value) {
  // Given no buffer, the call returns the needed length including the terminator, or 0; only
  // ERROR_ENVVAR_NOT_FOUND counts as unset.
  const DWORD need = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (need == 0) {
    value.clear();
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  value.assign(need, L'\0');
  // The second call returns the length without the terminator: "abc" needs 4, then shrinks to 3.
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), need));
  return true;
}

}  // namespace

std::string program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  // A return equal to the buffer size means the path was cut short, so the buffer doubles until
  // the path fits.
  while (GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())) == path.size())
    path.resize(path.size() * 2);
  path.resize(wcslen(path.c_str()));
  // Keeps what precedes the last backslash: C:\t\probe.exe gives C:\t.
  return narrow(path.substr(0, path.find_last_of(L'\\')));
}

std::string environment(const std::string& name) {
  std::wstring value;
  read_environment(widen(name), value);
  return narrow(value);
}

ScopedEnvironment::ScopedEnvironment(const std::string& name,
                                     const std::optional<std::string>& value)
    : name_(widen(name)) {
  // The old state is read before the new value is set, so the destructor can restore it; nullopt
  // passes nullptr, which removes the variable.
  had_value_ = read_environment(name_, old_value_);
  SetEnvironmentVariableW(name_.c_str(), value ? widen(*value).c_str() : nullptr);
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironmentVariableW(name_.c_str(), had_value_ ? old_value_.c_str() : nullptr);
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

bool under_wine() {
  // Wine's ntdll exports its version; Windows' has no such function.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

unsigned long make_folder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) ? 0 : GetLastError();
}

unsigned long make_file(const std::wstring& path, const std::string& content) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  const bool ok =
      WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  // The error is taken before CloseHandle, which may change the last error.
  const DWORD error = ok ? 0 : GetLastError();
  CloseHandle(h);
  return error;
}

unsigned long remove_entry(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                          : DeleteFileW(path.c_str());
  return ok ? 0 : GetLastError();
}

std::map<std::wstring, std::string> tree_contents(const std::wstring& folder) {
  std::map<std::wstring, std::string> contents;
  // A stack of folders relative to `folder`, walked depth first; the empty string stands for
  // `folder` itself.
  std::vector<std::wstring> pending = {L""};
  while (!pending.empty()) {
    const std::wstring relative = pending.back();
    pending.pop_back();
    const std::wstring here = relative.empty() ? folder : folder + L"\\" + relative;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((here + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring entry = relative.empty() ? name : relative + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        contents[entry] = "<dir>";
        pending.push_back(entry);
        continue;
      }
      // The entry is created before the open, so a file that cannot be opened stays listed with
      // empty content.
      std::string& content = contents[entry];
      const HANDLE h = CreateFileW((folder + L"\\" + entry).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      char buffer[4096];
      DWORD n = 0;
      while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) content.append(buffer, n);
      CloseHandle(h);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return contents;
}

}  // namespace clarimo::win32_test
