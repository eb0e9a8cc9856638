/*
 * UTF-8 wrappers over Win32 calls for the Windows tests: the test program's folder, environment
 * variables read or set for one scope, bytes as hex, and Wine detection; text crosses to UTF-16
 * through widen and narrow.
 */
#include "win32_test_support.hpp"

#include "utf8_io.hpp"

namespace clarimo::win32_test {
namespace {

std::wstring widen(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  out.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                 static_cast<int>(out.size())));
  return out;
}

// The value, or nothing when the variable is not set.
bool read_environment(const std::wstring& name, std::wstring& value) {
  // Only ERROR_ENVVAR_NOT_FOUND after a zero length means unset; otherwise this count includes the
  // terminator that the second call drops.
  const DWORD need = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (need == 0) {
    value.clear();
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  value.assign(need, L'\0');
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), need));
  return true;
}

}  // namespace

std::string program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  // The buffer doubles while the returned length fills it, since that signals a truncated path.
  while (GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())) == path.size())
    path.resize(path.size() * 2);
  path.resize(wcslen(path.c_str()));
  return narrow(path.substr(0, path.find_last_of(L'\\')));
}

std::string environment(const std::string& name) {
  std::wstring value;
  read_environment(widen(name), value);
  return narrow(value);
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value)
    : name_(widen(name)) {
  // Records the earlier value first; the destructor restores it, or removes the variable when
  // there was none.
  had_value_ = read_environment(name_, old_value_);
  SetEnvironmentVariableW(name_.c_str(), widen(value).c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironmentVariableW(name_.c_str(), had_value_ ? old_value_.c_str() : nullptr);
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Each byte is read as unsigned, high digit first: 165 gives a5.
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

}  // namespace clarimo::win32_test
