#include "core/stem.hpp"

#include <gtest/gtest.h>

#include "core/naming_roads.hpp"
#include "platform/text.hpp"

namespace clarimo {
namespace {

Options make_options(std::string space_mode, std::string case_mode, std::uint32_t width) {
  Options options;
  options.spaceMode = space_mode_from_text(space_mode);
  options.caseMode = case_mode_from_text(case_mode);
  options.effectiveNumberPadding = width;
  return options;
}

struct StemCase {
  std::string stem;
  std::string spaceMode;
  std::string caseMode;
  std::uint32_t width;
  std::string expected;
};

// Each case through both roads: the general one alone, and the public
// function, which takes the fast road wherever that answers.
void expect_stems(const StemCase* begin, const StemCase* end) {
  for (const StemCase* c = begin; c != end; ++c) {
    const Options options = make_options(c->spaceMode, c->caseMode, c->width);
    const std::string label = "stem \"" + c->stem + "\" " + c->spaceMode + " " + c->caseMode +
                              " width " + std::to_string(c->width);
    EXPECT_EQ(naming_roads::normalize_stem_general(c->stem, options), c->expected)
        << label << " (general road)";
    EXPECT_EQ(normalize_stem(c->stem, options), c->expected) << label;
  }
}

TEST(NormalizeStem, WorkedExamples) {
  const StemCase cases[] = {
      {"Foto (2)", "underscore", "preserve", 1, "Foto_2"},
      {"Foto  (12) final", "dash", "preserve", 1, "Foto_12-final"},
      {"a(2)(3)b", "underscore", "preserve", 1, "a_2_3b"},
      {"( 2)", "underscore", "preserve", 1, "2"},
      {"(2)", "dash", "preserve", 1, "_2"},
      {"Take 1 (3)", "dash", "upper", 1, "TAKE-1_3"},
      {"Informe , final", "underscore", "preserve", 1, "Informe-_final"},
      {"Informe , final", "dash", "preserve", 1, "Informe-final"},
      {"Mix v2 final", "underscore", "upper", 1, "MIX_v2_FINAL"},
      {"Mix V 3", "underscore", "lower", 1, "mix_V3"},
      {"x v 2 3", "underscore", "preserve", 1, "x_v2_3"},
      {"Nov 2024", "underscore", "upper", 1, "NOv2024"},
      {"Mov. 5", "underscore", "preserve", 1, "Mov5"},
      {"abv2", "dash", "upper", 1, "ABv2"},
      {"2v3", "underscore", "upper", 1, "2v3"},
      {"vv2", "dash", "upper", 1, "Vv2"},
      {"v2a-x", "dash", "upper", 1, "v2A-x"},
      {"foto a b", "underscore", "upper", 1, "FOTO_a_b"},
      {"L  S", "underscore", "lower", 1, "L_S"},
      {"VIDEO v3 FINAL", "dash", "lower", 1, "video-v3-final"},
      {"SILVER", "underscore", "preserve", 1, "SILVER"},
      {"vuelta", "underscore", "upper", 1, "VUELTA"},
      {"A*/B", "dash", "preserve", 1, "A-B"},
      {"a-/b", "underscore", "preserve", 1, "a-b"},
      {"x<y>?z", "underscore", "preserve", 1, "x_y_z"},
      {"a..b", "underscore", "preserve", 1, "a--b"},
      {"a..b", "dash", "preserve", 1, "a-b"},
      {"a_ _b", "underscore", "preserve", 1, "a_b"},
      {"a_ _b", "dash", "upper", 1, "a_-_b"},
      {"-a-", "underscore", "preserve", 1, "-a-"},
      {"-a-", "dash", "preserve", 1, "a"},
      {"***", "underscore", "preserve", 1, "-"},
      {"***", "dash", "preserve", 1, ""},
      {"Fin de a\xC3\xB1o 2024", "dash", "upper", 1, "FIN-DE-ANO-2024"},
      {"Stra\xC3\x9F"
       "e \xC3\x98lberg",
       "dash", "upper", 1, "STRA-e-LBERG"},
      {"\xC2\xBFQu\xC3\xA9? \xC2\xA1S\xC3\xAD!", "underscore", "preserve", 1, "Que_Si"},
      {"take 5 v.2", "underscore", "preserve", 3, "take_005_v002"},
      {"Canci\xC3\xB3n v 2. 1", "underscore", "lower", 2, "cancion_v02-_01"},
      {"mi_archivo__v2", "underscore", "upper", 1, "MI_ARCHIVO_v2"},
      {"x: y | z", "dash", "preserve", 1, "x-y-z"},
      // Title-compact mode receives "Mix v2_3- final" from the shared passes.
      {"Mix v 2 (3), final", "titleCompact", "preserve", 1, "Mixv2_3-Final"},
  };
  expect_stems(std::begin(cases), std::end(cases));
}

TEST(NormalizeStem, EdgeCases) {
  const StemCase cases[] = {
      {"", "underscore", "preserve", 1, ""},
      {"", "titleCompact", "preserve", 1, ""},
      {" \xE2\x82\xAC ; !", "underscore", "preserve", 1, ""},  // all separators
      {"\xE6\x97\xA5\xE6\x9C\xAC", "dash", "upper", 1, ""},    // non-ASCII only
      {"*|:", "underscore", "upper", 1, "-"},
      {"(2)", "underscore", "preserve", 1, "2"},
      {"a (b)", "underscore", "preserve", 1, "a_b"},   // no digits: "(" stays
      {"a (12", "underscore", "preserve", 1, "a_12"},  // no ")": digits stay
      {"a (12x)", "dash", "preserve", 1, "a-12x"},
      {"a\t(7)", "underscore", "preserve", 1, "a_7"},  // any white space goes
      {", a", "underscore", "preserve", 1, "-_a"},
      {", a", "dash", "preserve", 1, "a"},
      {"a ,b", "dash", "preserve", 1, "a-b"},
      {"final v", "underscore", "upper", 1, "FINAL_v"},  // "v" last: no marker
      {"final v .", "dash", "upper", 1, "FINAL-v"},
      {"v2v3", "underscore", "upper", 1, "v2v3"},
      {"v2v3", "underscore", "lower", 1, "v2v3"},
      {"V.2", "underscore", "lower", 3, "V002"},
      {"v 20240131", "underscore", "preserve", 12, "v20240131"},  // dates are not padded
      {"v 12345678", "underscore", "preserve", 9, "v012345678"},
      {"foto a", "underscore", "upper", 1, "FOTO_a"},
      {"c\xCC\x8C"
       "apek",
       "underscore", "upper", 1, "CAPEK"},  // combining caron removed
      {"\xC4\x8D"
       "apek",
       "underscore", "upper", 1, "APEK"},                // precomposed č is kept
      {"\xC3\x86sir", "underscore", "upper", 1, "SIR"},  // Æ is not folded
      {"a\x01"
       "b\x7F"
       "c\xC2\x85"
       "d",
       "underscore", "preserve", 1, "a_b_c_d"},
      {"a\xE2\x80\x8B"
       "b",
       "dash", "preserve", 1, "a-b"},  // U+200B is no white space
      {"SILVER", "underscore", "lower", 1, "silver"},
      {"vu lv", "underscore", "upper", 1, "VU_LV"},
      {"a..b", "titleCompact", "upper", 1, "a-b"},
      {"Con", "titleCompact", "preserve", 1, "Con"},
      {"con", "titleCompact", "preserve", 1, "Con"},
      {"take 5 of 12", "titleCompact", "lower", 3, "Take005Of012"},  // caseMode plays no part
      {"Mix V 3", "titleCompact", "preserve", 2, "MixV03"},
      {"a <> b", "titleCompact", "preserve", 1, "ab"},
      {"x", "underscore", "upper", 1, "x"},
      {"X y", "dash", "lower", 1, "X-y"},
  };
  expect_stems(std::begin(cases), std::end(cases));
}

TEST(FoldAccents, TableAndCombiningMarks) {
  struct Case {
    std::u32string input;
    std::u32string expected;
  } cases[] = {
      {U"\u00C0\u00C5\u0100\u00C7\u00C8\u00CB\u0112\u00CC\u00CF\u012A\u00D1", U"AAACEEEIIIN"},
      {U"\u00D2\u00D6\u014C\u00D9\u00DC\u016A", U"OOOUUU"},
      {U"\u00E0\u00E5\u0101\u00E7\u00E8\u00EB\u0113\u00EC\u00EF\u012B\u00F1", U"aaaceeeiiin"},
      {U"\u00F2\u00F6\u014D\u00F9\u00FC\u016B", U"ooouuu"},
      // Letters outside the table stay as they are.
      {U"\u00C6\u00D0\u00D7\u00D8\u00DD\u00DE\u00DF\u00E6\u00F0\u00F7\u00F8\u00FD\u00FF",
       U"\u00C6\u00D0\u00D7\u00D8\u00DD\u00DE\u00DF\u00E6\u00F0\u00F7\u00F8\u00FD\u00FF"},
      {U"\u0102\u0111\u010D", U"\u0102\u0111\u010D"},
      // Every combining-mark block is removed, whatever letter it follows.
      {U"e\u0301\u036F\u1AB0\u1AFF\u1DC0\u1DFF\u20D0\u20FF\uFE20\uFE2Fx", U"ex"},
      {U"\u02FF\u0370\u1AAF\u1B00\u20CF\u2100\uFE1F\uFE30",
       U"\u02FF\u0370\u1AAF\u1B00\u20CF\u2100\uFE1F\uFE30"},
      {U"", U""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold_accents(c.input), c.expected) << text::encode_utf8(c.input);
  }
}

// A placeholder token that the name itself holds is read back as if the
// step had written it; one that names no saved letter stays as written.
TEST(NormalizeStem, PlaceholderTokensInTheName) {
  const StemCase cases[] = {
      {"a b SLKEEP0LS", "underscore", "preserve", 1, "a_b_a"},
      {"x y z slkeep1ls", "underscore", "preserve", 1, "x_y_z_y"},  // tokens ignore case
      {"A B", "underscore", "lower", 1, "A_B"},  // the case step lowers the placeholders
      {"a b SLKEEP01LS", "underscore", "preserve", 1, "a_b_b"},
      {"a b SLKEEP2LS", "underscore", "preserve", 1, "a_b_SLKEEP2LS"},  // past the list
      {"a SLKEEPLS", "underscore", "preserve", 1, "a_SLKEEPLS"},        // no number
      {"a SLKEEP0", "underscore", "preserve", 1, "a_SLKEEP0"},          // no end token
      {"a b SLKEEP1xLS", "underscore", "preserve", 1, "a_b_SLKEEP1xLS"},
      {"a SLKEEP99999999999999999999999LS", "underscore", "preserve", 1,
       "a_SLKEEP99999999999999999999999LS"},
      // A malformed placeholder is copied and the scan resumes on its next
      // character.
      {"a SSLKEEP0LS", "underscore", "preserve", 1, "a_Sa"},
      // The end token is the first after the start, here inside the step's
      // own placeholder for "x", so the name's token is copied.
      {"SLKEEP x", "underscore", "preserve", 1, "SLKEEP_x"},
      {"av2 VLCASEKEEP0LV", "underscore", "upper", 1, "Av2_v"},
      // Folding and the title-compact form can join a token together.
      {"a b SLK\xC3\x89"
       "EP0LS",
       "underscore", "preserve", 1, "a_b_a"},
      {"vu keep 2 vu", "titleCompact", "preserve", 1, "V2"},
  };
  expect_stems(std::begin(cases), std::end(cases));
}

TEST(NormalizeStem, VersionMarkerTokensInTheName) {
  const StemCase cases[] = {
      {"x VUKEEP2VU", "underscore", "preserve", 1, "x_V2"},
      {"VLKEEP02LV", "dash", "preserve", 1, "v02"},
      {"vlkeep3lv_vukeep4vu", "underscore", "preserve", 1, "v3_V4"},
      {"VUKEEP2LV", "underscore", "preserve", 1, "VUKEEP2LV"},  // wrong end token
      {"VLKEEPLV", "underscore", "preserve", 1, "VLKEEPLV"},    // no digits
      {"VLKEEP+2LV", "underscore", "preserve", 1, "VLKEEP_2LV"},
      {"VLKEEP+2LV", "titleCompact", "preserve", 1, "v2"},  // the gap vanishes first
      {"x-VLKEEP2LVVUKEEP3VU", "dash", "preserve", 1, "x-v2V3"},
      {"VLKEEP2LV", "underscore", "upper", 3, "v002"},  // padded like any digit run
  };
  expect_stems(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace clarimo
