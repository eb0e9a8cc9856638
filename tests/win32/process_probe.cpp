// The program that the process tests start: it shows what reached it and
// writes what it is told to.
//   process_probe args ARG...          each argument as CommandLineToArgvW
//                                      splits the command line, then "|"
//   process_probe write OUT ERR CODE   OUT to standard output, ERR to standard
//                                      error, then exits with CODE
//   process_probe stdin                reads standard input to its end and
//                                      prints how many bytes came
//   process_probe flood ERR_BYTES OUT_BYTES
//                                      that many bytes to standard error, then
//                                      to standard output
// shellapi.h needs what windows.h defines.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "testing/platform/utf8_io.hpp"

using clarimo::win32_test::narrow;
using clarimo::win32_test::write_all;

int wmain() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"args") {
    std::string out;
    for (int i = 2; i < argc; ++i) out += narrow(argv[i]) + "|";
    write_all(STD_OUTPUT_HANDLE, out);
    return 0;
  }
  if (mode == L"write" && argc == 5) {
    write_all(STD_OUTPUT_HANDLE, narrow(argv[2]));
    write_all(STD_ERROR_HANDLE, narrow(argv[3]));
    return _wtoi(argv[4]);
  }
  if (mode == L"stdin") {
    char buffer[4096];
    unsigned long long total = 0;
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0)
      total += n;
    write_all(STD_OUTPUT_HANDLE, std::to_string(total));
    return 0;
  }
  if (mode == L"flood" && argc == 4) {
    write_all(STD_ERROR_HANDLE, std::string(_wtoi(argv[2]), 'e'));
    write_all(STD_OUTPUT_HANDLE, std::string(_wtoi(argv[3]), 'o'));
    return 0;
  }
  write_all(STD_ERROR_HANDLE, "process_probe: unknown mode\n");
  return 99;
}
