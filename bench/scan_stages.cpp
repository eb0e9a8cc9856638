// clarimo-scan-stages ROOT [OPTIONS_JSON]: runs the scan of ROOT as
// scan_folder does, stage by stage, and prints each stage's wall time and
// minor page faults, one line each: "STAGE SECONDS FAULTS". The last lines
// give the reply's size and the items' count. The reply itself is made and
// dropped, not printed. For bench/scan-apply, which times the reply's writing
// on its own this way; never a test.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/env.hpp"
#include "core/options_decoder.hpp"
#include "core/scan_inputs.hpp"
#include "core/scan_table.hpp"
#include "core/walk.hpp"

namespace {

using Clock = std::chrono::steady_clock;

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Prints the time and faults since the last mark, under `stage`.
class Stages {
 public:
  void mark(const char* stage) {
    const Clock::time_point now = Clock::now();
    const long faults = minor_faults();
    std::printf("%s %.6f %ld\n", stage, std::chrono::duration<double>(now - last_).count(),
                faults - faults_);
    last_ = Clock::now();
    faults_ = minor_faults();
  }

 private:
  Clock::time_point last_ = Clock::now();
  long faults_ = minor_faults();
};

}  // namespace

int main(int argc, char** argv) {
  using namespace clarimo;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: clarimo-scan-stages ROOT [OPTIONS_JSON]\n");
    return 2;
  }
  Options options;
  if (argc == 3) {
    const nlohmann::json value = nlohmann::json::parse(argv[2], nullptr, false);
    Result<Options> read = read_options_argument(value);
    if (!read.ok()) {
      std::fprintf(stderr, "clarimo-scan-stages: %s\n", read.error().c_str());
      return 2;
    }
    options = *read;
  }
  Stages stages;
  Result<ScanRoot> resolved = resolve_scan_root(Env::system(), argv[1]);
  if (!resolved.ok()) {
    std::fprintf(stderr, "clarimo-scan-stages: %s\n", resolved.error().c_str());
    return 1;
  }
  {
    ScanTable table;
    table.options = normalize_options(options);
    table.held_root = fs::HeldRoot(resolved->native);
    table.root = std::move(resolved->text);
    stages.mark("root");
    if (auto walked = walk_table(Env::system(), table.held_root, table.options, table);
        !walked.ok()) {
      std::fprintf(stderr, "clarimo-scan-stages: %s\n", walked.error().c_str());
      return 1;
    }
    stages.mark("walk");
    propose_names(table);
    stages.mark("names");
    number_clashes(table);
    stages.mark("clashes");
    propose_paths(table);
    stages.mark("paths");
    mark_taken_targets(table);
    stages.mark("targets");
    count_items(table);
    stages.mark("counts");
    std::string reply = write_scan_table(table);
    stages.mark("reply");
    const std::size_t size = reply.size();
    reply = std::string();
    stages.mark("reply-free");
    const std::size_t items = table.items.size();
    table = ScanTable();
    stages.mark("table-free");
    std::printf("reply-bytes %zu 0\nitems %zu 0\n", size, items);
  }
  return 0;
}
