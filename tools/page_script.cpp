// page_script SCRIPT TABLE OUTPUT: the build step that makes a translated
// page's script. SCRIPT is the page script with its own text table; TABLE holds
// only the translated table. The output is SCRIPT with its table, and the
// comment lines directly above it, replaced by TABLE, so that every page runs
// the same code and only the texts differ. The table is the block that begins
// with the line "  const TEXT = {" and ends with the first line "  };" after
// it. The output is written to a temporary file and renamed, so an
// interrupted build never leaves half a script behind.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "build_output.hpp"

namespace fs = std::filesystem;

namespace {

const std::string kTableStart = "  const TEXT = {\n";
const std::string kTableEnd = "  };\n";
const std::string kCommentLine = "  //";

// Where the table of `script` begins (its comment lines included) and where it
// ends; nullopt when the script has no table, or more than one.
std::optional<std::pair<std::size_t, std::size_t>> table_span(const std::string& script) {
  std::size_t start = script.find("\n" + kTableStart);
  if (start == std::string::npos ||
      script.find("\n" + kTableStart, start + 1) != std::string::npos) {
    return std::nullopt;
  }
  ++start;
  const std::size_t end = script.find("\n" + kTableEnd, start);
  if (end == std::string::npos) return std::nullopt;
  // The comment that says what the table is belongs to the table: the
  // translated page says it in its own words.
  while (start > 0) {
    const std::size_t line = start >= 2 ? script.rfind('\n', start - 2) + 1 : 0;
    if (script.compare(line, kCommentLine.size(), kCommentLine) != 0) break;
    start = line;
  }
  return std::make_pair(start, end + 1 + kTableEnd.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: page_script SCRIPT TABLE OUTPUT\n";
    return 2;
  }
  const fs::path output = argv[3];
  const auto script = read_build_input(argv[1]);
  const auto table = read_build_input(argv[2]);
  if (!script || !table) {
    std::cerr << "page_script: cannot read " << (script ? argv[2] : argv[1]) << "\n";
    return 1;
  }
  // The table file must be exactly one table, so that nothing of its own can
  // slip into the code around it.
  const auto span = table_span(*script);
  const auto table_own = table_span(*table);
  if (!span) {
    std::cerr << "page_script: " << argv[1] << " must hold one text table: the line "
              << "\"  const TEXT = {\" exactly once, and after it a line \"  };\"\n";
    return 1;
  }
  if (!table_own || table_own->first != 0 || table_own->second != table->size()) {
    std::cerr << "page_script: " << argv[2] << " must hold its text table and nothing else: "
              << "its comment lines, the line \"  const TEXT = {\", and up to the first line "
              << "\"  };\"\n";
    return 1;
  }

  const std::string text = script->substr(0, span->first) + *table + script->substr(span->second);
  return write_build_output("page_script", output, text) ? 0 : 1;
}
