// Speed of SCAN: the real `mervask SCAN` in batch mode exporting 10,000 local
// messages from 20 echomail areas, each area linked to two of four nodes (so
// every message is written twice, into four packets). Messages per second and
// the child's peak resident memory are reported as counters.
//
// The base is made once (cvtool init and area add, then the messages stored in
// this process through store_records in one transaction); before every run the
// marks go back to 0 and the outbound and attach files are removed, outside
// the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/run_mervask.h"
#include "bfiles/areas.h"
#include "bfiles/databases.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/text.h"
#include "mervask/store.h"
#include "platform/dos/dos.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 20;
constexpr int kMessages = 10000;
constexpr int kNodes = 4;

bool sh(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string tag_of(int area) {
  return "ECHO" + std::to_string(area);
}

// A message text of about 700 bytes, as a user writes it: lines of prose
// ending in CR LF, a tear line and an origin line.
std::string text_of(int i) {
  std::string t;
  for (int line = 0; line < 9; ++line) {
    t += "Message " + std::to_string(i) + ", line " + std::to_string(line) +
         ": the quick brown fox jumps over the lazy dog again.\r\n";
  }
  t += "--- Corvane\r\n * Origin: A Corvane test system (2:250/10)\r\n";
  return t;
}

struct ScanBase {
  fs::path root;
  bool ok = false;

  ScanBase() {
    char tmpl[] = "/tmp/scan_bench_XXXXXX";
    root = ::mkdtemp(tmpl);
    const std::string dir = root.string();
    const std::string q = dos::shell_quote(dir);
    if (!sh(CORVANE_BIN_DIR "/cvtool init " + q)) return;
    for (const char* sub : {"in", "out", "bad", "netmail"}) fs::create_directories(root / sub);
    for (int a = 0; a < kAreas; ++a) {
      std::string links = "2:250/" + std::to_string(20 + a % kNodes) + ",2:250/" +
                          std::to_string(20 + (a + 1) % kNodes);
      if (!sh(CORVANE_BIN_DIR "/cvtool area add " + tag_of(a) + " --links " + links + " --base " +
              q)) {
        return;
      }
    }
    std::ofstream cfg(root / "MERVASK.CFG");
    cfg << "NODE 2:250/10\nMAILPATH " << dir << "/in\nOUTBOUND " << dir << "/out\nBADECHO " << dir
        << "/bad\nFDNETDIR " << dir << "/netmail\nLOGPATH " << dir << "/mervask.log\n"
        << "NETMAIL 1\nFD\nFORWARD-INFO\n";
    for (int n = 0; n < kNodes; ++n) cfg << "2:250/" << 20 + n << " NONE\n";
    cfg.close();
    ok = fill(dir + "/");
  }
  // With CORVANE_BENCH_KEEP set the system stays for profiling, with a copy
  // of the unscanned base in pristine/.
  ~ScanBase() {
    if (std::getenv("CORVANE_BENCH_KEEP") == nullptr) {
      fs::remove_all(root);
    } else {
      std::fprintf(stderr, "kept: %s\n", root.c_str());
    }
  }

  bool fill(const std::string& base) {
    if (open_areas((base + "AREAINFO.CV").c_str()) != 0 ||
        open_header((base + "MSGHDR.CV").c_str()) != 0 ||
        open_text((base + "MSGTXT.CV").c_str()) != 0 || setup_info(base.c_str()) != 0) {
      return false;
    }
    uint32_t first_area = 0;
    if (get_net_areas(tag_of(0).c_str()) != 0) return false;
    first_area = areas_info.area_number;
    begin_transaction();
    for (int i = 0; i < kMessages; ++i) {
      header_rec h{};
      std::strcpy(h.to_user, "ALL");
      std::strcpy(h.from_user, "Joe Local");
      std::snprintf(h.subject, sizeof h.subject, "Local message %d", i);
      h.msg_day = 12;
      h.msg_month = 3;
      h.msg_year = 2026;
      h.msg_hour = 10;
      store_records(first_area + static_cast<uint32_t>(i % kAreas), h, text_of(i));
    }
    bool committed = end_transaction() == 0;
    close_databases();
    if (committed && std::getenv("CORVANE_BENCH_KEEP") != nullptr) {
      fs::create_directories(root / "pristine");
      for (const char* f : {"AREAINFO.CV", "MSGHDR.CV", "MSGTXT.CV", "MSGINFO.CV"}) {
        fs::copy_file(root / f, root / "pristine" / f);
      }
    }
    return committed;
  }

  // Marks back to 0, outbound and attach files gone.
  bool reset() {
    const std::string base = root.string() + "/";
    if (open_areas((base + "AREAINFO.CV").c_str()) != 0) return false;
    bool good = true;
    for (int16_t st = get_first_areas(); st == 0; st = get_next_areas(areas_info.area_number)) {
      areas_rec rec = areas_info;
      rec.high_water = 0;
      good = good && update_areas(rec) == 0;
    }
    close_databases();
    for (const char* sub : {"out", "netmail"}) {
      for (const auto& e : fs::directory_iterator(root / sub)) fs::remove(e.path());
    }
    fs::remove(root / "mervask.log");
    return good;
  }

  // One `mervask SCAN`, output to /dev/null; the child's peak memory in KiB
  // and its processor time (user + system) in seconds.
  bool scan(long* maxrss_kib, double* cpu_s) {
    return run_mervask(root, "SCAN", maxrss_kib, cpu_s);
  }

  // Messages in the outbound packets (each written twice).
  bool exported_all() const {
    std::ifstream log(root / "mervask.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    int marks = 0;
    for (std::size_t at = all.find("High Water mark set to"); at != std::string::npos;
         at = all.find("High Water mark set to", at + 1)) {
      ++marks;
    }
    return marks == kAreas;
  }
};

void BM_ScanTenThousandMessages(benchmark::State& state) {
  ScanBase base;
  if (!base.ok) {
    state.SkipWithError("could not build the message base");
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!base.reset()) state.SkipWithError("reset failed");
    state.ResumeTiming();
    long rss = 0;
    double cpu_s = 0;
    if (!base.scan(&rss, &cpu_s)) state.SkipWithError("mervask SCAN failed");
    state.PauseTiming();
    if (!base.exported_all()) state.SkipWithError("not every area was exported");
    if (rss > peak) peak = rss;
    cpu += cpu_s;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
  state.counters["msgs_per_s"] = benchmark::Counter(double(kMessages) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["peak_rss_KiB"] = double(peak);
  // Per second of the child's own processor time: what the figure would be on
  // an idle machine.
  if (cpu > 0)
    state.counters["msgs_per_cpu_s"] = double(kMessages) * double(state.iterations()) / cpu;
}
BENCHMARK(BM_ScanTenThousandMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
