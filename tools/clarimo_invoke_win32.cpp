// The arguments arrive as UTF-16 (wmain), whatever the code page; the reply
// goes out, and arguments read from standard input come in, as the bytes they
// are, without line-ending translation.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "clarimo_invoke.hpp"
#include "platform/fs.hpp"

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(clarimo::fs::to_utf8(argv[i]));
  return clarimo::run_invoke_tool(args);
}
