// Stands in for Windows PowerShell in the folder dialog's tests, which put
// its folder first on PATH. It checks that it was started with exactly the
// dialog's command line, quoted as the Windows rules want it; if not, it
// prints what it got, which then shows as the chosen path. Otherwise it does
// what the test's environment says:
//   CLARIMO_FAKE_STDOUT        hexadecimal bytes to write to standard output
//   CLARIMO_FAKE_STDERR_BYTES  how many bytes to write to standard error first
//   CLARIMO_FAKE_EXIT          the exit code (0 when not set)
#include <windows.h>

#include <cstdlib>
#include <string>

#include "testing/platform/utf8_io.hpp"
#include "testing/platform/win32_test_support.hpp"

namespace {

using clarimo::win32_test::environment;
using clarimo::win32_test::narrow;
using clarimo::win32_test::write_all;

const wchar_t kExpected[] =
    L"powershell -NoProfile -Command \"$shell = New-Object -ComObject Shell.Application; "
    L"$folder = $shell.BrowseForFolder(0, 'Selecciona una carpeta para Clarimo', 0); "
    L"if ($folder) { $folder.Self.Path }\"";

std::string from_hex(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

int wmain() {
  const std::wstring line = GetCommandLineW();
  if (line != kExpected) {
    write_all(STD_OUTPUT_HANDLE, "unexpected command line: " + narrow(line));
    return 0;
  }
  write_all(STD_ERROR_HANDLE,
            std::string(std::atoi(environment("CLARIMO_FAKE_STDERR_BYTES").c_str()), 'e'));
  write_all(STD_OUTPUT_HANDLE, from_hex(environment("CLARIMO_FAKE_STDOUT")));
  return std::atoi(environment("CLARIMO_FAKE_EXIT").c_str());
}
