// Speed of TOSS: the real `mervask TOSS` in batch mode on one packet of
// generated echomail (1 KB bodies, 20 areas, each linked to two nodes, so
// every message is stored once and forwarded twice). Messages per second of
// wall time and of the child's own processor time, and the child's peak
// resident memory, are reported as counters; the 40,000-message run shows
// that memory does not grow with the number of messages.
//
// The system and the packet are made once (cvtool init, area add, pkt make);
// before every run a pristine copy of the message base and of the packet is
// put in place, outside the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/run_mervask.h"
#include "platform/dos/dos.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 20;

bool sh(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct TossSystem {
  fs::path root;
  fs::path pristine;
  int messages;
  bool ok = false;

  explicit TossSystem(int count) : messages(count) {
    char tmpl[] = "/tmp/toss_bench_XXXXXX";
    root = ::mkdtemp(tmpl);
    pristine = root / "pristine";
    const std::string dir = root.string();
    const std::string q = dos::shell_quote(dir);
    if (!sh(CORVANE_BIN_DIR "/cvtool init " + q)) return;
    for (const char* sub : {"in", "out", "bad", "netmail"}) fs::create_directories(root / sub);
    std::string tags;
    for (int a = 0; a < kAreas; ++a) {
      std::string tag = "ECHO" + std::to_string(a);
      tags += (a ? "," : "") + tag;
      std::string links =
          "2:250/" + std::to_string(20 + a % 4) + ",2:250/" + std::to_string(20 + (a + 1) % 4);
      if (!sh(CORVANE_BIN_DIR "/cvtool area add " + tag + " --links " + links + " --base " + q)) {
        return;
      }
    }
    std::ofstream cfg(root / "MERVASK.CFG");
    cfg << "NODE 2:250/10\nMAILPATH " << dir << "/in\nOUTBOUND " << dir << "/out\nBADECHO " << dir
        << "/bad\nFDNETDIR " << dir << "/netmail\nLOGPATH " << dir << "/mervask.log\n"
        << "NETMAIL 1\nFD\nFORWARD-INFO\n";
    for (int n = 0; n < 4; ++n) cfg << "2:250/" << 20 + n << " NONE\n";
    cfg.close();
    fs::create_directories(pristine);
    if (!sh(CORVANE_BIN_DIR "/cvtool pkt make --out " +
            dos::shell_quote((pristine / "0000AAAA.PKT").string()) +
            " --from 2:250/1 --to 2:250/10 --body-size 1024 --seed 7 --areas " + tags +
            " --count " + std::to_string(count))) {
      return;
    }
    for (const char* f : {"AREAINFO.CV", "MSGHDR.CV", "MSGTXT.CV", "MSGINFO.CV"}) {
      fs::copy_file(root / f, pristine / f);
    }
    ok = true;
  }
  ~TossSystem() { fs::remove_all(root); }

  bool reset() {
    for (const char* sub : {"out", "netmail", "bad"}) {
      for (const auto& e : fs::directory_iterator(root / sub)) fs::remove(e.path());
    }
    for (const char* f : {"AREAINFO.CV", "MSGHDR.CV", "MSGTXT.CV", "MSGINFO.CV"}) {
      fs::remove(root / (std::string(f) + "-wal"));
      fs::remove(root / (std::string(f) + "-shm"));
      fs::copy_file(pristine / f, root / f, fs::copy_options::overwrite_existing);
    }
    // The dupe base starts empty each run, or the second run finds every message a dupe.
    for (const char* f : {"DUPES.CV", "DUPES.CV-wal", "DUPES.CV-shm"}) fs::remove(root / f);
    fs::remove(root / "mervask.log");
    fs::copy_file(pristine / "0000AAAA.PKT", root / "0000AAAA.PKT",
                  fs::copy_options::overwrite_existing);
    return true;
  }

  // One `mervask TOSS`; the child's peak memory in KiB and processor time.
  bool toss(long* maxrss_kib, double* cpu_s) {
    return run_mervask(root, "TOSS", maxrss_kib, cpu_s);
  }

  bool tossed_all() const {
    std::ifstream log(root / "mervask.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    std::string want =
        "Tossed " + std::to_string(messages) + " of " + std::to_string(messages) + " messages.";
    return all.find(want) != std::string::npos;
  }
};

void BM_Toss(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TossSystem sys(count);
  if (!sys.ok) {
    state.SkipWithError("could not build the system");
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sys.reset();
    state.ResumeTiming();
    long rss = 0;
    double cpu_s = 0;
    if (!sys.toss(&rss, &cpu_s)) state.SkipWithError("mervask TOSS failed");
    state.PauseTiming();
    if (!sys.tossed_all()) state.SkipWithError("not every message was tossed");
    if (rss > peak) peak = rss;
    cpu += cpu_s;
    state.ResumeTiming();
  }
  const double total = double(count) * double(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(total));
  state.counters["msgs_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["peak_rss_KiB"] = double(peak);
  // Per second of the child's own processor time: the figure on an idle machine.
  if (cpu > 0) state.counters["msgs_per_cpu_s"] = total / cpu;
}
BENCHMARK(BM_Toss)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
