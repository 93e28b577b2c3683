// Any bytes as a data file: the open refuses what is not a record-manager
// file with a status; a file it opens can be walked on every key in both
// directions, read by position, written and closed, each step answering a
// status and never more bytes than the buffer holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/common/scratch.h"
#include "platform/recman/recman.h"

namespace {

std::string dir;
constexpr int kMaxSteps = 64;

struct Open {
  uint8_t pos[recman::kPositionBlockSize] = {};
  uint8_t key[recman::kKeyBufferSize] = {};
  std::vector<uint8_t> buf = std::vector<uint8_t>(65535);

  int16_t op(int code, int key_num, uint16_t* len_out = nullptr) {
    uint16_t len = static_cast<uint16_t>(buf.size());
    const int16_t st = recman::call(code, pos, buf.data(), &len, key, key_num);
    if (len > buf.size()) __builtin_trap();
    if (len_out != nullptr) *len_out = len;
    return st;
  }
};

void walk(Open& f, int key_num, int first, int next) {
  int16_t st = f.op(first, key_num);
  for (int i = 0; st == recman::kOk && i < kMaxSteps; ++i) st = f.op(next, key_num);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = fuzz::make_scratch_dir("recman_fuzz");
  recman::set_busy_timeout(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = dir + "DATA.CV";
  fuzz::write_file(path, data, size);
  Open f;
  std::snprintf(reinterpret_cast<char*>(f.key), sizeof f.key, "%s", path.c_str());
  if (f.op(recman::kOpen, 0) == recman::kOk) {
    int keys = 0;
    uint16_t reclen = 0;
    for (int k = 0; k < 24; ++k) {
      const int16_t st = f.op(recman::kGetFirst, k, &reclen);
      if (st == recman::kInvalidKeyNumber) break;
      ++keys;
      walk(f, k, recman::kGetFirst, recman::kGetNext);
      walk(f, k, recman::kGetLast, recman::kGetPrevious);
      walk(f, k, recman::kGetFirst + recman::kKeyOnlyBias, recman::kGetNext + recman::kKeyOnlyBias);
    }
    if (keys > 0 && f.op(recman::kGetFirst, 0, &reclen) == recman::kOk) {
      uint16_t poslen = 0;
      if (f.op(recman::kGetPosition, 0, &poslen) == recman::kOk) (void)f.op(recman::kGetDirect, 0);
      (void)f.op(recman::kGetEqual, 0);
      (void)f.op(recman::kGetGreater, 0);
      (void)f.op(recman::kGetLessOrEqual, 0);
      (void)f.op(recman::kUpdate, 0);
      uint16_t len = reclen;
      (void)recman::call(recman::kInsert, f.pos, f.buf.data(), &len, f.key, 0);
      (void)f.op(recman::kDelete, 0);
    }
    (void)f.op(recman::kClose, 0);
  }
  fuzz::clear_dir(dir);
  return 0;
}
