/*
 * Worked examples for `split_name` and `suggest_name`. Each table case gives an input, a file or
 * folder flag, the modes by their text names, a padding width, a length limit, and the expected
 * name and trim flag. `expect_names` runs every case through both the public function and the
 * general road alone, so each road must match the table by itself. The cases pin down separators,
 * letter folding, extension cleaning, the fallback stem, device names and the length cut.
 */
#include "core/naming.hpp"

#include <gtest/gtest.h>

#include "core/naming_roads.hpp"

namespace clarimo {
namespace {

// Builds `Options` from the modes' text names through `space_mode_from_text` and
// `case_mode_from_text`, so that the tables can spell the modes as text.
Options make_options(std::string space_mode, std::string case_mode, std::uint32_t width,
                     std::uint32_t max_length) {
  Options options;
  options.spaceMode = space_mode_from_text(space_mode);
  options.caseMode = case_mode_from_text(case_mode);
  options.effectiveNumberPadding = width;
  options.maxLength = max_length;
  return options;
}

// For a file, the split falls at the last dot: "archive.tar.gz" gives "archive.tar" and "gz". A
// trailing dot is dropped with an empty extension, so "a." gives "a". A name whose only dot leads
// has no extension, and ".gitignore" stays whole. A folder is never split.
TEST(SplitName, WorkedExamples) {
  struct Case {
    std::string name;
    bool folder;
    std::string stem;
    std::string extension;
  } cases[] = {
      {"Foto.JPG", false, "Foto", "JPG"},
      {"archive.tar.gz", false, "archive.tar", "gz"},
      {"a.", false, "a", ""},
      {"foto.jpeg.", false, "foto.jpeg", ""},
      {".gitignore", false, ".gitignore", ""},
      {"..a", false, ".", "a"},
      {"Vacaciones.2024", true, "Vacaciones.2024", ""},
      // Edge cases.
      {"", false, "", ""},
      {".", false, ".", ""},
      {"noext", false, "noext", ""},
      {"Caf\xC3\xA9.t\xC3\xB1t", false, "Caf\xC3\xA9", "t\xC3\xB1t"},
      {".hidden.txt", false, ".hidden", "txt"},
      {"a.b", true, "a.b", ""},
  };
  // Each message states whether the name was read as a file or as a folder, because the same text
  // splits differently.
  for (const auto& c : cases) {
    const NameParts parts = split_name(c.name, c.folder);
    EXPECT_EQ(parts.stem, c.stem) << c.name << (c.folder ? " (folder)" : " (file)");
    EXPECT_EQ(parts.extension, c.extension) << c.name << (c.folder ? " (folder)" : " (file)");
  }
}

// One row of a table: the input, the folder flag, the mode texts for `make_options`, the padding
// width, the length limit, and the name and trim flag both roads must give.
struct NameCase {
  std::string name;
  bool folder;
  std::string spaceMode;
  std::string caseMode;
  std::uint32_t width;
  std::uint32_t maxLength;
  std::string expected;
  bool lengthTrimmed;
};

void expect_names(const NameCase* begin, const NameCase* end) {
  for (const NameCase* c = begin; c != end; ++c) {
    const Options options = make_options(c->spaceMode, c->caseMode, c->width, c->maxLength);
    const std::string label = "\"" + c->name + "\" " + (c->folder ? "folder " : "file ") +
                              c->spaceMode + " " + c->caseMode + " width " +
                              std::to_string(c->width) + " max " + std::to_string(c->maxLength);
    // The public function (the fast road wherever it answers) and the general
    // road alone.
    const SuggestedName got = suggest_name(c->name, c->folder, options);
    EXPECT_EQ(got.name, c->expected) << label;
    EXPECT_EQ(got.lengthTrimmed, c->lengthTrimmed) << label;
    // The general road alone, so a case that the public function answers by the fast road still
    // checks the general road's result.
    const SuggestedName general = naming_roads::suggest_name_general(c->name, c->folder, options);
    EXPECT_EQ(general.name, c->expected) << label << " (general road)";
    EXPECT_EQ(general.lengthTrimmed, c->lengthTrimmed) << label << " (general road)";
  }
}

constexpr bool kFile = false;
constexpr bool kFolder = true;

TEST(SuggestName, WorkedExamples) {
  // For example, "Foto (2).JPG" becomes "Foto_2.jpg": the bracketed number joins with the
  // separator and the extension is lowered. With width 2, both "(3)" and "v2" are padded, giving
  // "03" and "v02". "Presentacion del proyecto final.pptx" with a limit of 12 keeps 7 stem
  // characters, because ".pptx" takes 5. "CONSOLA.abcdefgh" leaves 12 - 9 = 3 characters, "CON";
  // that is a device name, so "_file" is added and the result runs to 17.
  const NameCase cases[] = {
      {"Foto (2).JPG", kFile, "underscore", "preserve", 1, 120, "Foto_2.jpg", false},
      {"Informe Final.PDF", kFile, "dash", "preserve", 1, 120, "Informe-Final.pdf", false},
      {"Informe (3) final, v2.PDF", kFile, "dash", "upper", 2, 120, "INFORME_03-FINAL-v02.pdf",
       false},
      {"Mi carpeta v 3", kFolder, "underscore", "lower", 1, 120, "mi_carpeta_v3", false},
      {"archive.tar.gz", kFile, "underscore", "preserve", 1, 120, "archive-tar.gz", false},
      {"R\xC3\xA9sum\xC3\xA9.DOCX", kFile, "underscore", "preserve", 1, 120, "Resume.docx", false},
      {"x.J P-\xC3\x89_G!", kFile, "underscore", "preserve", 1, 120, "x.jp-e_g", false},
      {"Vacaciones.2024", kFolder, "underscore", "preserve", 1, 120, "Vacaciones-2024", false},
      {".gitignore", kFile, "underscore", "preserve", 1, 120, "-gitignore", false},
      {".gitignore", kFile, "dash", "preserve", 1, 120, "gitignore", false},
      {"a.", kFile, "underscore", "preserve", 1, 120, "a", false},
      {"foto.jpeg.", kFile, "underscore", "preserve", 1, 120, "foto-jpeg", false},
      {"..a", kFile, "underscore", "preserve", 1, 120, "-.a", false},
      {"---.txt", kFile, "dash", "preserve", 1, 120, "archivo.txt", false},
      {"(1).png", kFile, "dash", "preserve", 1, 120, "_1.png", false},
      {"con.txt", kFile, "underscore", "preserve", 1, 120, "con_file.txt", false},
      {"con.txt", kFile, "underscore", "upper", 1, 120, "CON_file.txt", false},
      {"Con", kFolder, "underscore", "preserve", 1, 120, "Con_folder", false},
      {"Con", kFile, "underscore", "preserve", 1, 120, "Con_file", false},
      {"aux.", kFile, "underscore", "preserve", 1, 120, "aux_file", false},
      {"LPT1.Txt", kFile, "underscore", "preserve", 1, 120, "LPT1_file.txt", false},
      {"LPT1.txt", kFile, "underscore", "preserve", 3, 120, "LPT001.txt", false},
      {"COM0.txt", kFile, "underscore", "preserve", 1, 120, "COM0.txt", false},
      {"nul.tar.gz", kFile, "underscore", "preserve", 1, 120, "nul-tar.gz", false},
      {"informe1.txt", kFile, "underscore", "preserve", 1, 12, "informe1.txt", false},
      {"Presentacion del proyecto final.pptx", kFile, "underscore", "preserve", 1, 12,
       "Present.pptx", true},
      {"abc def ghi.txt", kFile, "underscore", "preserve", 1, 12, "abc_def_.txt", true},
      {"abcdefghijklmnop", kFolder, "underscore", "preserve", 1, 12, "abcdefghijkl", true},
      {"abcdefghijklmnop.verylongextension", kFile, "underscore", "preserve", 1, 12,
       "a.verylongextension", true},
      {"CONSOLA.abcdefgh", kFile, "underscore", "preserve", 1, 12, "CON_file.abcdefgh", true},
      {"con", kFile, "titleCompact", "preserve", 1, 120, "Con_file", false},
  };
  expect_names(std::begin(cases), std::end(cases));
}

TEST(SuggestName, EdgeCases) {
  // For example, "abcdefghi.txt" is 9 + 4 = 13 against a limit of 12, so one stem character is
  // cut. "?.abcdefgh" falls back to "archivo", and 12 - 9 leaves "arc". ".abcdefghijk" already
  // fills 12, yet the stem keeps "a", giving 13. "COM9 extra.abcdefgh" with a limit of 13 cuts to
  // "COM9", which then gets "_file".
  const NameCase cases[] = {
      // Extensions made only of dropped characters leave no dot.
      {"a....", kFile, "underscore", "preserve", 1, 120, "a---", false},
      {"foto.\xC3\x9F\xE2\x82\xAC", kFile, "underscore", "preserve", 1, 120, "foto", false},
      {"foto. !", kFile, "dash", "preserve", 1, 120, "foto", false},
      {"foto.t-x_t", kFile, "dash", "preserve", 1, 120, "foto.t-x_t", false},
      {"foto.\xC3\x89\xC3\x87", kFile, "dash", "preserve", 1, 120, "foto.ec", false},
      {"foto.e\xCC\x81", kFile, "dash", "preserve", 1, 120, "foto.e", false},
      {"foto.PNG", kFile, "titleCompact", "upper", 1, 120, "Foto.png", false},
      // The fallback stem goes through the limit and the device test.
      {"***", kFolder, "dash", "preserve", 1, 120, "archivo", false},
      {"", kFolder, "underscore", "preserve", 1, 120, "archivo", false},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", kFile, "underscore", "upper", 1, 120, "archivo.txt", false},
      {"...", kFile, "titleCompact", "preserve", 1, 120, "archivo", false},
      {"?.abcdefgh", kFile, "underscore", "preserve", 1, 12, "arc.abcdefgh", true},
      // Exactly maxLength is not cut; one more cuts one character.
      {"abcdefgh.txt", kFile, "underscore", "preserve", 1, 12, "abcdefgh.txt", false},
      {"abcdefghi.txt", kFile, "underscore", "preserve", 1, 12, "abcdefgh.txt", true},
      {"abcdefghijkl", kFolder, "underscore", "preserve", 1, 12, "abcdefghijkl", false},
      {"abcdefghijklm", kFile, "underscore", "preserve", 1, 12, "abcdefghijkl", true},
      // A dotted extension as long as maxLength keeps one stem character.
      {"abc.abcdefghijk", kFile, "underscore", "preserve", 1, 12, "a.abcdefghijk", true},
      {"abc.abcdefghij", kFile, "underscore", "preserve", 1, 12, "a.abcdefghij", true},
      // The cut may end on a separator or make a device name.
      {"ab cdefghijkl.x", kFile, "underscore", "preserve", 1, 12, "ab_cdefghi.x", true},
      {"abcdefghijk lm", kFolder, "dash", "preserve", 1, 12, "abcdefghijk-", true},
      {"COM9 extra.abcdefgh", kFile, "underscore", "preserve", 1, 13, "COM9_file.abcdefgh", true},
      // The device test ignores case and looks at the stem only.
      {"PRN", kFile, "underscore", "lower", 1, 120, "prn_file", false},
      {"nUl.JPG", kFile, "dash", "preserve", 1, 120, "nUl_file.jpg", false},
      {"LPT9", kFolder, "dash", "upper", 1, 120, "LPT9_folder", false},
      {"LPT0", kFolder, "dash", "upper", 1, 120, "LPT0", false},
      {"COM10", kFile, "dash", "upper", 1, 120, "COM10", false},
      {"con.txt", kFolder, "underscore", "preserve", 1, 120, "con-txt", false},
      {"CON.", kFile, "underscore", "preserve", 1, 120, "CON_file", false},
      {" con ", kFile, "underscore", "preserve", 1, 120, "con_file", false},
      {"COM 1", kFile, "titleCompact", "preserve", 1, 120, "Com1_file", false},
      // The stem's placeholder tokens are plain text inside a name: one that
      // a name already holds is read back as a placeholder.
      {"a b SLKEEP0LS.txt", kFile, "underscore", "preserve", 1, 120, "a_b_a.txt", false},
      {"SLKEEP0LS x.txt", kFile, "dash", "preserve", 1, 120, "x-x.txt", false},
  };
  // The same check as the worked examples: the public function and the general road must each give
  // the table's name and trim flag.
  expect_names(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace clarimo
