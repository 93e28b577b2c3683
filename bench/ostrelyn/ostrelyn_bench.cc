// Speed of the user-base conversion: a whole run over 100,000 users, and the
// decode-and-build step of one user.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrelyn/convert.h"
#include "ostrelyn/ra_users.h"
#include "ostrelyn/session.h"
#include "tests/ostrelyn/ra_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUsers = 100000;
constexpr std::size_t kXiRecords = 65536;  // every index a USERS.BBS record can hold

// Binary mode keeps the record bytes exactly as built.
void write_file(const fs::path& p, const std::vector<uint8_t>& data) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A temporary RemoteAccess user base of kUsers users spread over every
// USERSXI.BBS record, and a work directory for USERS.CV.
struct UserBase {
  fs::path root;
  UserBase() {
    char tmpl[] = "/tmp/ostrelyn_bench_XXXXXX";
    // mkdtemp rewrites the XXXXXX of tmpl in place; root copies the name before tmpl goes out of
    // scope.
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "work");
    std::vector<uint8_t> users, xi;
    users.reserve(kUsers * kUsersBbsRecSize);
    for (std::size_t i = 0; i < kUsers; ++i) {
      ra_fixture::User u;
      u.name = "User number " + std::to_string(i);
      // Spreads consecutive users over the index file: users 0, 1 and 2 get records 0, 40503 and
      // 15470 (81006 mod 65536).
      u.xi_index = uint16_t((i * 40503) % kXiRecords);  // scattered reads
      auto rec = ra_fixture::users_bbs(u);
      users.insert(users.end(), rec.begin(), rec.end());
    }
    xi.reserve(kXiRecords * kUsersXiRecSize);
    // All kXiRecords index records are written, so every xi_index chosen above falls inside
    // USERSXI.BBS.
    for (std::size_t i = 0; i < kXiRecords; ++i) {
      ra_fixture::UserXi x;
      x.handle = "Handle " + std::to_string(i);
      auto rec = ra_fixture::usersxi_bbs(x);
      xi.insert(xi.end(), rec.begin(), rec.end());
    }
    write_file(root / "USERS.BBS", users);
    write_file(root / "USERSXI.BBS", xi);
  }
  ~UserBase() { fs::remove_all(root); }
};

// The user base is built once, outside the timed loop; each iteration converts all of it again.
void BM_ConvertUserBase(benchmark::State& state) {
  UserBase base;
  fs::path old = fs::current_path();
  // USERS.CV lands in the work directory, which is made current for the run and left again
  // afterwards.
  fs::current_path(base.root / "work");
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::string dir = base.root.string();
  // A two-word command line: the program name and the user-base directory.
  const char* argv[] = {"ostrelyn", dir.c_str()};
  for (auto _ : state) {
    int rc = run_ostrelyn(2, argv, sink);
    if (rc != 0) state.SkipWithError("conversion failed");
  }
  std::fclose(sink);
  fs::current_path(old);
  // Items are users: kUsers per iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kUsers));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUsers) * 880);
}
BENCHMARK(BM_ConvertUserBase)->Unit(benchmark::kMillisecond);

void BM_DecodeAndBuild(benchmark::State& state) {
  ra_fixture::User u;
  ra_fixture::UserXi x;
  std::vector<uint8_t> rec = ra_fixture::users_bbs(u), xrec = ra_fixture::usersxi_bbs(x);
  uint32_t n = 0;
  for (auto _ : state) {
    // The fixed-extent spans need rec and xrec to hold exactly kUsersBbsRecSize and
    // kUsersXiRecSize bytes.
    users_rec r = build_users_rec(
        decode_ra_user(std::span<const uint8_t, kUsersBbsRecSize>(rec.data(), rec.size())),
        decode_ra_userxi(std::span<const uint8_t, kUsersXiRecSize>(xrec.data(), xrec.size())), ++n);
    // Keeps the compiler from dropping the unused result.
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DecodeAndBuild);

}  // namespace

BENCHMARK_MAIN();
