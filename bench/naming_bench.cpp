// The cost of suggest_name on realistic names: nanoseconds and heap
// allocations per name, for each part of a corpus and overall, under the
// option mixes that take different ways through the naming rules. Prints
// figures and never fails; built with the rest (Release for figures worth
// quoting), run as B/clarimo-bench-naming [rounds], or by bench/scan-apply.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/naming.hpp"

namespace {

// Every operator new of the program goes through this count, so the figure
// includes whatever the standard library allocates on the naming rules' behalf.
std::uint64_t g_allocations = 0;

}  // namespace

// Every allocation made through plain operator new adds one to g_allocations. A zero-byte request
// still asks malloc for one byte, so a usable non-null pointer comes back. A failed malloc throws
// bad_alloc, as operator new must.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Array new goes through the single-object form, so array allocations are counted as well.
void* operator new[](std::size_t size) { return operator new(size); }
// Each delete form frees with std::free to match the malloc in operator new; the sized forms
// ignore the size they are given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using clarimo::CaseMode;
using clarimo::Options;
using clarimo::SpaceMode;

// One name given to suggest_name, with whether it is to be named as a folder.
struct Entry {
  std::string name;
  bool is_folder;
};

// A labelled group of entries; each part gets its own row of figures.
struct Part {
  const char* label;
  std::vector<Entry> entries;
};

// Replaces each placeholder of exactly one letter between braces: n and v become decimal numbers
// and d becomes the given text, while any other letter is dropped. For example, "IMG_{n}.JPG" with
// n = 1007 gives "IMG_1007.JPG". Reading p[1] before p[2] keeps the read inside the string when a
// pattern ends in "{". A brace pair holding more than one character, as in "{{draft}}", is copied
// unchanged.
std::string format(const char* pattern, int n, int v, const std::string& d) {
  std::string out;
  for (const char* p = pattern; *p != 0; ++p) {
    if (*p == '{' && p[1] != 0 && p[2] == '}') {
      if (p[1] == 'n') out += std::to_string(n);
      if (p[1] == 'v') out += std::to_string(v);
      if (p[1] == 'd') out += d;
      p += 2;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// The name patterns of bench/scan-apply's 100,000-entry tree, in the same
// proportions: half changed, half already clean, and the folder names.
Part scan_tree_part() {
  // These patterns are meant to come out of suggest_name altered, while kUnchanged holds names
  // already in the clean form.
  static const char* const kChanged[] = {
      "Toma final ({n}) v{v}.MOV",
      "Entrevista Ana P\xC3\xA9rez {n}.wav",
      "[{n}] Plano general - versi\xC3\xB3n {v}.mp4",
      "Informe {d} final {n}, v{v}.PDF",
      "Caf\xC3\xA9 con leche {n}.JPG",
      "M\xC3\xBAsica de fondo ({n}).mp3",
      "Presentaci\xC3\xB3n del proyecto {n}.pptx",
      "foto {n} {d}.jpeg",
  };
  static const char* const kUnchanged[] = {"clip_{n}.mov", "audio-{n}.wav", "frame_{n}_{d}.png",
                                           "doc{n}.txt"};
  static const char* const kFolders[] = {"Proyecto {n}", "Rodaje_{n}",
                                         "D\xC3\xAD"
                                         "a {n} [{d}]",
                                         "sesion-{n}"};
  Part part{"scan tree", {}};
  // Odd k takes a changed pattern and even k a clean one, so the two come in equal numbers. Each
  // twentieth k also adds a folder, which gives 2000 files and 100 folders. For k = 12 the date is
  // "2024-04-12" and n is 1000 + 12 * 37 = 1444.
  for (int k = 0; k < 2000; ++k) {
    const std::string d = "2024-0" + std::to_string(k % 9 + 1) + "-1" + std::to_string(k % 10);
    const char* pattern = k % 2 ? kChanged[k % 8] : kUnchanged[k % 4];
    part.entries.push_back({format(pattern, 1000 + k * 37, k % 9 + 1, d), false});
    if (k % 20 == 0) {
      part.entries.push_back(
          {format(kFolders[k % 4], k % 100, 0, std::to_string(20240101 + k % 28)), true});
    }
  }
  return part;
}

// There are 1200 names, 100 for each of the twelve camera and phone patterns. For k = 13 the date
// is 20230101 + 1 * 100 + 13 = 20230214 and n is 1091.
Part camera_part() {
  static const char* const kPatterns[] = {
      "IMG_{n}.JPG",      "DSC0{n}.ARW",     "GOPR{n}.MP4", "MVI_{n}.MOV",
      "PXL_{d}_1{n}.jpg", "DJI_0{n}.MP4",    "C0{n}.MP4",   "IMG_{n}.HEIC",
      "IMG_{n} (1).JPG",  "VID_{d}_{n}.mp4", "_DSC{n}.NEF", "Screenshot {d} at 1{v}.{n}.png",
  };
  Part part{"camera", {}};
  for (int k = 0; k < 1200; ++k) {
    const std::string d = std::to_string(20230101 + (k % 12) * 100 + k % 28);
    part.entries.push_back({format(kPatterns[k % 12], 1000 + k * 7, k % 6, d), false});
  }
  return part;
}

// The three numbered sequence styles take turns by k % 3. For k = 0 the name is
// "A001_C001_0086400.dpx". The zero-padded fields give fixed-width names, which fit in the 64-byte
// buffer.
Part frames_part() {
  Part part{"image sequence", {}};
  char buf[64];
  for (int k = 0; k < 1200; ++k) {
    if (k % 3 == 0) {
      std::snprintf(buf, sizeof buf, "A%03d_C%03d_%07d.dpx", k % 7 + 1, k % 40 + 1, 86400 + k);
    } else if (k % 3 == 1) {
      std::snprintf(buf, sizeof buf, "shot%03d_comp_v%03d.%04d.exr", k % 50 * 10, k % 5 + 1,
                    1001 + k);
    } else {
      std::snprintf(buf, sizeof buf, "render.%05d.tif", k);
    }
    part.entries.push_back({buf, false});
  }
  return part;
}

// n is k itself, so numbers run from 0 to 1199. The pattern at index 5 has no extension and is the
// one marked as a folder.
Part spanish_part() {
  static const char* const kPatterns[] = {
      "Canci\xC3\xB3n de cuna (versi\xC3\xB3n final) {n}.mp3",
      "A\xC3\xB1o nuevo en Espa\xC3\xB1"
      "a {n}.jpg",
      "Ni\xC3\xB1o peque\xC3\xB1o en la monta\xC3\xB1"
      "a.mov",
      "Reuni\xC3\xB3n del mi\xC3\xA9rcoles {n}.docx",
      "\xC2\xBF"
      "Qu\xC3\xA9 pas\xC3\xB3? {n}.txt",
      "Fotograf\xC3\xAD"
      "as de Se\xC3\xB1or Mu\xC3\xB1oz",
      "Lecci\xC3\xB3n {n} - Ejercicios pr\xC3\xA1"
      "cticos.pdf",
      "CORAZ\xC3\x93N ({n}).wav",
  };
  Part part{"spanish accents", {}};
  for (int k = 0; k < 1200; ++k) {
    part.entries.push_back({format(kPatterns[k % 8], k, 0, ""), k % 8 == 5});
  }
  return part;
}

// For k = 7 the date is "2022-08-27" and v is 7 % 4 + 1 = 4. The patterns mix brackets, commas,
// version tags and doubled extensions.
Part versions_part() {
  static const char* const kPatterns[] = {
      "Informe {d} v{v} (final), revisado.docx", "Report [draft] v{v}.{n}.pdf",
      "Budget, Q3 2024 (copy {v}).xlsx",         "Contrato_{d}_V{v}_firmado.pdf",
      "Mix V {v} master, {n} bpm.wav",           "notes (old) (2) {d}.txt",
      "Plan 2024 - rev. {v} {{draft}}.md",       "backup_{d}.tar.gz",
  };
  Part part{"versions, dates", {}};
  for (int k = 0; k < 1200; ++k) {
    const std::string d = std::to_string(2020 + k % 5) + "-0" + std::to_string(k % 9 + 1) + "-2" +
                          std::to_string(k % 9);
    part.entries.push_back({format(kPatterns[k % 8], k, k % 4 + 1, d), false});
  }
  return part;
}

// There are 600 names, 100 for each of the six multi-byte patterns.
Part cjk_emoji_part() {
  static const char* const kPatterns[] = {
      "\xE4\xBC\x9A\xE8\xAE\xAE\xE8\xAE\xB0\xE5\xBD\x95 {n}.docx",
      "\xE5\x86\x99\xE7\x9C\x9F ({n}).jpg",
      "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC.png",
      "\xF0\x9F\x8E\x89 party {n}.jpg",
      "Vacaciones \xE2\x98\x80\xEF\xB8\x8F ({n}).jpg",
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x84\x9C {n}.hwp",
  };
  Part part{"CJK, emoji", {}};
  for (int k = 0; k < 600; ++k) {
    part.entries.push_back({format(kPatterns[k % 6], k, 0, ""), false});
  }
  return part;
}

// n is k % 10, so numbers stay at one digit. "src", at index 6, is named as a folder.
Part short_ascii_part() {
  static const char* const kPatterns[] = {"a.txt",    "notes.md", "README", "x{n}.png",
                                          "Makefile", "f{n}",     "src",    "index.html"};
  Part part{"short ASCII", {}};
  for (int k = 0; k < 1200; ++k) {
    part.entries.push_back({format(kPatterns[k % 8], k % 10, 0, ""), k % 8 == 6});
  }
  return part;
}

struct Mix {
  std::string label;
  Options options;
};

// Every case mode and space mode, each at three padding widths (none, short,
// past a date's eight digits) and two length limits (rarely and often cut).
std::vector<Mix> option_mixes() {
  const std::pair<CaseMode, const char*> cases[] = {
      {CaseMode::kPreserve, "preserve"}, {CaseMode::kUpper, "upper"}, {CaseMode::kLower, "lower"}};
  const std::pair<SpaceMode, const char*> spaces[] = {{SpaceMode::kUnderscore, "underscore"},
                                                      {SpaceMode::kDash, "dash"},
                                                      {SpaceMode::kTitleCompact, "titleCompact"}};
  std::vector<Mix> mixes;
  for (const auto& [space, space_text] : spaces) {
    for (const auto& [case_mode, case_text] : cases) {
      for (std::uint32_t width : {1u, 3u, 10u}) {
        for (std::uint32_t max_length : {120u, 20u}) {
          Mix mix;
          mix.options.spaceMode = space;
          mix.options.caseMode = case_mode;
          mix.options.effectiveNumberPadding = width;
          mix.options.maxLength = max_length;
          mix.label = std::string(space_text) + " " + case_text + " w" + std::to_string(width) +
                      " max" + std::to_string(max_length);
          mixes.push_back(mix);
        }
      }
    }
  }
  return mixes;
}

// Per-name averages over one pass.
struct Figure {
  double ns_per_name;
  double allocations_per_name;
};

// Adds up every result so the calls have a visible effect. main prints the sum modulo 1000 as a
// checksum.
std::uint64_t g_sink = 0;

// One pass of every entry under one mix: the time and the allocations.
Figure run(const std::vector<Entry>& entries, const Options& options) {
  const std::uint64_t allocations_before = g_allocations;
  const auto start = std::chrono::steady_clock::now();
  for (const Entry& e : entries) {
    const clarimo::SuggestedName got = clarimo::suggest_name(e.name, e.is_folder, options);
    g_sink += got.name.size() + (got.lengthTrimmed ? 1 : 0);
  }
  const auto stop = std::chrono::steady_clock::now();
  const double n = static_cast<double>(entries.size());
  return {std::chrono::duration<double, std::nano>(stop - start).count() / n,
          static_cast<double>(g_allocations - allocations_before) / n};
}

// Takes the vector by value, so sorting leaves the caller's order alone. For an even count it
// picks the upper middle: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The default is 7 rounds. A non-numeric or non-positive argument turns into 0 or less under
  // atoi, and max raises it to 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::vector<Part> parts = {scan_tree_part(),  camera_part(),   frames_part(),
                                   spanish_part(),    versions_part(), cjk_emoji_part(),
                                   short_ascii_part()};
  const std::vector<Mix> mixes = option_mixes();
  // The scan tree's own options: the figure bench/scan-apply's scan pays.
  Options scan_options;
  scan_options.effectiveNumberPadding = 1;
  scan_options.maxLength = 120;

  std::printf("suggest_name: median of %d rounds; ns/name and allocations/name\n", rounds);
  std::printf("%-18s%8s%12s%14s%12s%14s\n", "part", "names", "all mixes", "", "scan mix", "");
  double total_ns = 0, total_alloc = 0, total_names = 0;
  // These are indexed by static_cast<int>(spaceMode), which must give 0, 1 and 2 in the same order
  // as mode_labels below.
  double mode_ns[3] = {0, 0, 0}, mode_names[3] = {0, 0, 0};
  for (const Part& part : parts) {
    std::vector<double> ns_rounds, scan_rounds;
    double alloc = 0, scan_alloc = 0;
    std::vector<std::vector<double>> per_mode(3);
    for (int r = 0; r < rounds; ++r) {
      double ns = 0;
      // alloc and scan_alloc are overwritten in each round, so the printed allocation figures come
      // from the last round rather than a median.
      alloc = 0;
      double by_mode[3] = {0, 0, 0};
      for (const Mix& mix : mixes) {
        const Figure f = run(part.entries, mix.options);
        ns += f.ns_per_name;
        alloc += f.allocations_per_name;
        // This sums the 18 mixes of each space mode. Dividing by mixes.size() / 3.0 = 18 below
        // turns the sum into that mode's mean.
        by_mode[static_cast<int>(mix.options.spaceMode)] += f.ns_per_name;
      }
      ns_rounds.push_back(ns / static_cast<double>(mixes.size()));
      alloc /= static_cast<double>(mixes.size());
      for (int m = 0; m < 3; ++m) per_mode[m].push_back(by_mode[m] / (mixes.size() / 3.0));
      const Figure s = run(part.entries, scan_options);
      scan_rounds.push_back(s.ns_per_name);
      scan_alloc = s.allocations_per_name;
    }
    // This is the median across rounds of each round's mean over all 54 mixes.
    const double ns = median(ns_rounds);
    std::printf("%-18s%8zu%9.0f ns%9.2f al%9.0f ns%9.2f al\n", part.label, part.entries.size(), ns,
                alloc, median(scan_rounds), scan_alloc);
    const double n = static_cast<double>(part.entries.size());
    // Weighting by the part's size makes the overall figure a mean per name. A 2100-name part
    // weighs 3.5 times as much as a 600-name part.
    total_ns += ns * n;
    total_alloc += alloc * n;
    total_names += n;
    for (int m = 0; m < 3; ++m) {
      mode_ns[m] += median(per_mode[m]) * n;
      mode_names[m] += n;
    }
  }
  std::printf("%-18s%8.0f%9.0f ns%9.2f al\n", "overall", total_names, total_ns / total_names,
              total_alloc / total_names);
  const char* const mode_labels[] = {"underscore", "dash", "titleCompact"};
  for (int m = 0; m < 3; ++m) {
    std::printf("  spaceMode %-13s%9.0f ns\n", mode_labels[m], mode_ns[m] / mode_names[m]);
  }
  std::printf(
      "(%zu option mixes: 3 case modes x 3 space modes x widths 1, 3, 10 x maxLength 120, "
      "20; checksum %llu)\n",
      mixes.size(), static_cast<unsigned long long>(g_sink % 1000));
  return 0;
}
