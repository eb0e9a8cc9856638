#include "app/app_context.hpp"

#include <charconv>
#include <new>

#include "app/embedded_data.hpp"

namespace clarimo {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      const bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto major = parse_number(text.substr(0, first));
  auto minor = parse_number(text.substr(first + 1, second - first - 1));
  auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

Result<AppContext> build_app_context(AssetTable assets) {
  try {
    AppContext context;
    AppConfig& config = context.config;
    config.product_name = std::string(kProductName);
    config.version = "0.1.0";
    config.identifier = "com.velmorastudio.clarimo";
    MainWindowConfig window;
    window.label = "main";
    window.page = "index.html";
    window.title = config.product_name;
    window.width = 1600;
    window.height = 1200;
    window.min_width = 960;
    window.min_height = 680;
    config.windows.push_back(std::move(window));
    config.bundle_icons = {"icons/icon.png", "icons/icon.ico"};
    config.global_page_object = true;

    context.assets = assets;
    context.icon = {embedded::kWindowIconSize, embedded::kWindowIconSize,
                    std::span<const std::uint8_t>(embedded::kWindowIconRgba)};

    PackageInfo& package = context.package;
    package.name = config.product_name;
    // The text is a constant of the program, so this parse cannot fail.
    package.version = parse_semantic_version(config.version).value_or(SemanticVersion{});
    package.authors = "Velmora Studio";
    package.description = "Clarimo desktop app";
    package.package_name = "clarimo";
    return context;
  } catch (const std::bad_alloc&) {
    return Result<AppContext>::failure("out of memory");
  }
}

}  // namespace clarimo
