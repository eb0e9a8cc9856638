/*
 * Tests the start-up context and version parsing. The first test builds a context from the
 * embedded page table and checks several things: the fixed product and window settings, that the
 * page table is the very one passed in, that the icon is 16 by 16 with every pixel opaque, and the
 * package record. The second test feeds parse_semantic_version a table of well-formed and
 * malformed texts.
 */
#include "app/app_context.hpp"

#include <gtest/gtest.h>

namespace clarimo {
namespace {

TEST(AppContext, HoldsTheBuiltInConfiguration) {
  const AssetTable assets = AssetTable::embedded();
  auto built = build_app_context(assets);
  ASSERT_TRUE(built.ok()) << built.error();
  const AppContext& context = *built;
  const AppConfig& config = context.config;
  EXPECT_EQ(config.product_name, "Clarimo");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.velmorastudio.clarimo");
  EXPECT_TRUE(config.global_page_object);
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/icon.png", "icons/icon.ico"}));

  ASSERT_EQ(config.windows.size(), 1u);
  const MainWindowConfig& window = config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.page, "index.html");
  EXPECT_EQ(window.title, "Clarimo");
  EXPECT_EQ(window.width, 1600);
  EXPECT_EQ(window.height, 1200);
  EXPECT_EQ(window.min_width, 960);
  EXPECT_EQ(window.min_height, 680);
  EXPECT_FALSE(window.max_width.has_value());
  EXPECT_FALSE(window.max_height.has_value());

  // The page files are the table that was passed in.
  EXPECT_EQ(context.assets.entries().data(), assets.entries().data());
  EXPECT_EQ(context.assets.entries().size(), assets.entries().size());

  EXPECT_EQ(context.icon.width, 16);
  EXPECT_EQ(context.icon.height, 16);
  // 16 x 16 pixels at 4 bytes each makes 1024 bytes.
  ASSERT_EQ(context.icon.rgba.size(), 1024u);
  // Starting at 3 and stepping by 4 visits every alpha byte (3, 7, ..., 1023).
  for (std::size_t i = 3; i < context.icon.rgba.size(); i += 4) {
    EXPECT_EQ(context.icon.rgba[i], 255) << "pixel " << i / 4 << " is not opaque";
  }

  const PackageInfo& package = context.package;
  EXPECT_EQ(package.name, "Clarimo");
  EXPECT_EQ(package.version, (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_EQ(package.authors, "Velmora Studio");
  EXPECT_EQ(package.description, "Clarimo desktop app");
  EXPECT_EQ(package.package_name, "clarimo");
}

TEST(SemanticVersion, ParsesOnlyWellFormedVersions) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> expected;
  };
  // The rejected texts include an empty text, too few or too many parts, a leading zero, a
  // non-digit, an empty pre-release or build part, an empty identifier between dots, a sign or a
  // space in front, and a number too large to hold.
  const Case cases[] = {
      {"0.1.0", SemanticVersion{0, 1, 0, "", ""}},
      {"10.20.30", SemanticVersion{10, 20, 30, "", ""}},
      {"1.2.3-alpha.1", SemanticVersion{1, 2, 3, "alpha.1", ""}},
      {"1.2.3+build.5", SemanticVersion{1, 2, 3, "", "build.5"}},
      {"1.2.3-rc-1+b", SemanticVersion{1, 2, 3, "rc-1", "b"}},
      {"", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.x", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3+", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"-1.2.3", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_semantic_version(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace clarimo
