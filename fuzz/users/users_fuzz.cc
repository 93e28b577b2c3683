// Any bytes as a RemoteAccess user base: the first two bytes give the length
// of USERS.BBS, taken from the bytes after them; the rest is USERSXI.BBS.
// ostrelyn converts it whole (one 880-byte record per 158-byte user) or fails
// with exit code 1 leaving no USERS.CV and no temporary file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/common/scratch.h"
#include "ostrelyn/session.h"

namespace {

std::string ra, work;
std::FILE* sink = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string root = fuzz::make_scratch_dir("users_fuzz");
  ra = root + "ra/";
  work = root + "work/";
  if (mkdir(ra.c_str(), 0700) != 0 || mkdir(work.c_str(), 0700) != 0) std::abort();
  sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t users_len = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  fuzz::write_file(ra + "USERS.BBS", data + 2, users_len);
  fuzz::write_file(ra + "USERSXI.BBS", data + 2 + users_len, size - 2 - users_len);

  const char* argv[] = {"ostrelyn", ra.c_str(), nullptr};
  int rc;
  {
    fuzz::InDir in(work);
    rc = run_ostrelyn(2, argv, sink);
  }
  struct stat st {};
  const bool made = stat((work + "USERS.CV").c_str(), &st) == 0;
  if (rc == 0) {
    if (!made || users_len % 158 != 0 || std::size_t(st.st_size) != users_len / 158 * 880)
      __builtin_trap();
  } else if (rc != 1 || made) {
    __builtin_trap();
  }
  if (fuzz::count_entries(work) != (made ? 1u : 0u)) __builtin_trap();
  fuzz::clear_dir(work);
  return 0;
}
