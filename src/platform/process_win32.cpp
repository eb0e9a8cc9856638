#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "platform/handle_win32.hpp"
#include "platform/process.hpp"

namespace clarimo::process {
namespace {

using win32::Handle;

std::wstring widen(std::string_view utf8) { return fs::from_utf8(utf8); }

// The command line that CommandLineToArgvW and the C runtime split back into
// exactly these arguments. The program name is read differently, up to the
// next quote if it starts with one and with no escapes, so it is only put in
// quotes; a file name cannot hold a quote.
std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  const std::wstring program = widen(argv[0]);
  if (program.empty() || program.find_first_of(L" \t") != std::wstring::npos) {
    line += L'"' + program + L'"';
  } else {
    line += program;
  }
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::wstring arg = widen(argv[i]);
    line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    // Inside quotes, backslashes are escapes only where a quote follows them:
    // there they are doubled, and the quote itself gets one.
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') backslashes = backslashes * 2 + 1;
      line.append(backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

// The program is looked for in the folders of PATH, in their order, with
// ".exe" added to a name without an extension, as posix_spawnp looks for it.
// CreateProcessW's own search would try the current folder and the program's
// folder first, where a stray "powershell.exe" would be started in place of
// the system's; so would SearchPathW given an empty folder list, which is why
// each folder is searched alone and an entry that names no folder (empty or
// blank) is skipped. An unset or empty PATH finds nothing.
std::wstring find_program(const std::wstring& name) {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetEnvironmentVariableW(L"PATH", path.data(), size);
  if (length >= size) return {};  // unset, or changed in between
  path.resize(length);
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(L';', start), path.size());
    const std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.find_first_not_of(L' ') == std::wstring::npos) continue;
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = SearchPathW(folder.c_str(), name.c_str(), L".exe",
                                  static_cast<DWORD>(found.size()), found.data(), nullptr);
      if (n == 0) break;
      if (n < found.size()) {
        found.resize(n);
        return found;
      }
      found.resize(n);
    }
  }
  return {};
}

// One output of the child: our end is overlapped, so that both outputs can be
// read side by side on this thread (an anonymous pipe cannot be); the child's
// end is an ordinary inheritable handle.
bool make_output_pipe(Handle& ours, Handle& theirs) {
  static LONG counter = 0;
  const std::wstring name = L"\\\\.\\pipe\\clarimo-process-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(InterlockedIncrement(&counter));
  // Only our own first instance, and no client from another machine.
  ours.reset(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0,
      nullptr));
  if (!ours) return false;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  theirs.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(theirs);
}

struct Reader {
  HANDLE pipe;
  std::string* sink;
  Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED overlapped{};
  bool open = true;
  bool pending = false;
  std::vector<char> buffer = std::vector<char>(65536);
};

// Takes what one finished read brought; false on a failure that is not the
// end of the output.
bool finish_read(Reader& r) {
  DWORD n = 0;
  r.pending = false;
  if (GetOverlappedResult(r.pipe, &r.overlapped, &n, FALSE)) {
    r.sink->append(r.buffer.data(), n);
    return true;
  }
  r.open = false;
  return GetLastError() == ERROR_BROKEN_PIPE;
}

// Reads both pipes to their end, so that a program that fills one of them
// while we wait on the other cannot block either side.
bool drain(HANDLE out_pipe, HANDLE err_pipe, std::string& out, std::string& err) {
  Reader readers[2] = {{out_pipe, &out}, {err_pipe, &err}};
  bool ok = readers[0].event && readers[1].event;
  while (ok) {
    HANDLE events[2];
    Reader* waiting[2];
    DWORD count = 0;
    for (Reader& r : readers) {
      if (r.open && !r.pending) {
        r.overlapped = {};
        r.overlapped.hEvent = r.event.get();
        // A read that completes at once still signals its event.
        if (ReadFile(r.pipe, r.buffer.data(), static_cast<DWORD>(r.buffer.size()), nullptr,
                     &r.overlapped) ||
            GetLastError() == ERROR_IO_PENDING) {
          r.pending = true;
        } else {
          r.open = false;
          if (GetLastError() != ERROR_BROKEN_PIPE) ok = false;
        }
      }
      if (r.pending) {
        events[count] = r.event.get();
        waiting[count++] = &r;
      }
    }
    if (!ok || count == 0) break;
    const DWORD woke = WaitForMultipleObjects(count, events, FALSE, INFINITE);
    if (woke >= WAIT_OBJECT_0 + count) {
      ok = false;
      break;
    }
    ok = finish_read(*waiting[woke - WAIT_OBJECT_0]);
  }
  // A read still under way writes into its buffer: end it before the buffer goes.
  for (Reader& r : readers) {
    if (!r.pending) continue;
    DWORD n = 0;
    CancelIoEx(r.pipe, &r.overlapped);
    GetOverlappedResult(r.pipe, &r.overlapped, &n, TRUE);
  }
  return ok;
}

}  // namespace

Result<ProcessOutcome> run_process(const std::vector<std::string>& argv) {
  if (argv.empty()) return fs::system_failure<ProcessOutcome>(ERROR_INVALID_PARAMETER);
  const std::wstring program = find_program(widen(argv[0]));
  if (program.empty()) return fs::system_failure<ProcessOutcome>(ERROR_FILE_NOT_FOUND);
  const auto last_failed = [] {
    return fs::system_failure<ProcessOutcome>(static_cast<int>(GetLastError()));
  };

  Handle out_ours, out_theirs, err_ours, err_theirs;
  if (!make_output_pipe(out_ours, out_theirs) || !make_output_pipe(err_ours, err_theirs))
    return last_failed();
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  Handle no_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!no_input) return last_failed();

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = no_input.get();
  startup.hStdOutput = out_theirs.get();
  startup.hStdError = err_theirs.get();
  std::wstring line = command_line(argv);
  PROCESS_INFORMATION info = {};
  // No creation flags: the child shares this program's console.
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &info);
  const DWORD start_error = GetLastError();
  // Only the child may hold its ends now, so that its exit ends the outputs.
  out_theirs.reset();
  err_theirs.reset();
  no_input.reset();
  if (!started) return fs::system_failure<ProcessOutcome>(static_cast<int>(start_error));
  Handle process(info.hProcess);
  Handle thread(info.hThread);

  ProcessOutcome outcome;
  const bool collected =
      drain(out_ours.get(), err_ours.get(), outcome.standard_output, outcome.standard_error);
  const DWORD drain_error = GetLastError();
  out_ours.reset();
  err_ours.reset();
  DWORD exit_code = 0;
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.get(), &exit_code))
    return last_failed();
  if (!collected) return fs::system_failure<ProcessOutcome>(static_cast<int>(drain_error));
  outcome.exit_code = static_cast<int>(exit_code);
  return outcome;
}

std::vector<std::string> folder_dialog_command() {
  return {"powershell", "-NoProfile", "-Command",
          "$shell = New-Object -ComObject Shell.Application; $folder = "
          "$shell.BrowseForFolder(0, 'Selecciona una carpeta para Clarimo', 0); "
          "if ($folder) { $folder.Self.Path }"};
}

Result<ProcessOutcome> run_process(const std::vector<std::string>& argv, ProcessWait&) {
  return run_process(argv);
}

std::vector<std::string> folder_dialog_command(std::string_view) { return folder_dialog_command(); }

}  // namespace clarimo::process
