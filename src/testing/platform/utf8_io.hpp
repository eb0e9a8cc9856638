// What the Windows test programs share: UTF-16 to UTF-8, and writing bytes
// to a standard handle as they are (no line-ending translation).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace clarimo::win32_test {

inline std::string narrow(std::wstring_view wide) {
  std::string out(wide.size() * 3, '\0');
  out.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                 static_cast<int>(out.size()), nullptr, nullptr));
  return out;
}

// Ends the program with code 90 when the handle refuses the bytes.
inline void write_all(DWORD which, std::string_view bytes) {
  const HANDLE h = GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) ExitProcess(90);
    bytes.remove_prefix(n);
  }
}

}  // namespace clarimo::win32_test
