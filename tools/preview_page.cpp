// preview_page INDEX OUTPUT: the build step that makes the desktop preview
// page (desktop-preview.html) from the index page, so that the two have one
// source. The output is INDEX with its one line "<body>" made
// "<body class=\"is-desktop-app\">", the class under which the style sheet
// lays the page out as the desktop window does; every other byte is INDEX's.
// A page without that line exactly once is an error that names the line: a
// reformatted index page fails the build instead of making another page. The
// output is written to a temporary file and renamed, so an interrupted build
// never leaves half a page behind.
#include <iostream>
#include <string>

#include "build_output.hpp"

namespace {

const std::string kBodyLine = "\n<body>\n";
const std::string kPreviewBodyLine = "\n<body class=\"is-desktop-app\">\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: preview_page INDEX OUTPUT\n";
    return 2;
  }
  auto page = read_build_input(argv[1]);
  if (!page) {
    std::cerr << "preview_page: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::size_t body = page->find(kBodyLine);
  if (body == std::string::npos || page->find(kBodyLine, body + 1) != std::string::npos) {
    std::cerr << "preview_page: " << argv[1]
              << " must hold the line \"<body>\" exactly once: the preview page is made by "
                 "giving that line its class\n";
    return 1;
  }
  page->replace(body, kBodyLine.size(), kPreviewBodyLine);
  return write_build_output("preview_page", argv[2], *page) ? 0 : 1;
}
