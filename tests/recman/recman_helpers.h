// Small helpers for driving recman::call from tests: Create blocks built from key
// descriptions, and one-line operations.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/recman/keydef.h"
#include "platform/recman/recman.h"
#include "tests/support/temp_dir.h"

namespace recman_test {

using recman::kKeyDuplicates;
using recman::kKeyModifiable;
using recman::kKeySegmented;
using recman::kTypeUnsignedBinary;
using recman::kTypeZstring;
using support::TempDir;
using Bytes = std::vector<uint8_t>;

// One key segment: position from 1, length, flags, extended type.
struct Seg {
  uint16_t position;
  uint16_t length;
  uint16_t flags;
  uint8_t type;
};

// Create block for a record length, file flags and keys given as segment lists.
inline std::vector<uint8_t> create_block(uint16_t record_length, uint16_t file_flags,
                                         const std::vector<std::vector<Seg>>& keys) {
  recman::FileSpec spec;
  spec.record_length = record_length;
  spec.page_size = 4096;
  spec.file_flags = file_flags;
  for (const auto& segs : keys) {
    recman::KeyDef kd;
    for (const Seg& s : segs) {
      recman::Segment seg;
      seg.offset = static_cast<uint16_t>(s.position - 1);
      seg.length = s.length;
      seg.flags = static_cast<uint16_t>(s.flags | recman::kKeyExtendedType);
      seg.type = s.type;
      kd.segments.push_back(seg);
    }
    spec.keys.push_back(kd);
  }
  return recman::encode_create_block(spec);
}

struct PosBlock {
  std::array<uint8_t, recman::kPositionBlockSize> b{};
  void* get() { return b.data(); }
};

inline std::array<uint8_t, recman::kKeyBufferSize> path_key(const std::string& path) {
  std::array<uint8_t, recman::kKeyBufferSize> key{};
  std::memcpy(key.data(), path.c_str(), std::min(path.size(), key.size() - 1));
  return key;
}

inline int create_file(const std::string& path, std::vector<uint8_t> block, int key_num = 0) {
  auto key = path_key(path);
  uint16_t len = static_cast<uint16_t>(block.size());
  PosBlock pb;
  return recman::call(recman::kCreate, pb.get(), block.data(), &len, key.data(), key_num);
}

inline int open_file(const std::string& path, PosBlock* pb) {
  auto key = path_key(path);
  uint8_t data[1] = {};
  uint16_t len = 0;
  pb->b.fill(0);
  return recman::call(recman::kOpen, pb->get(), data, &len, key.data(), -1);
}

inline int close_file(PosBlock* pb) {
  uint8_t key[recman::kKeyBufferSize] = {};
  uint16_t len = 0;
  return recman::call(recman::kClose, pb->get(), nullptr, &len, key, 0);
}

// Result of one operation.
struct Res {
  int status = -1;
  std::vector<uint8_t> data;  // data buffer, data length bytes
  std::vector<uint8_t> key;   // whole key buffer
};

// Runs op with a data buffer of buf_len bytes holding data_in (zero-padded) and a
// key buffer holding key_in (zero-padded).
inline Res op(int code, PosBlock* pb, int key_num, const std::vector<uint8_t>& data_in,
              uint16_t buf_len, const std::vector<uint8_t>& key_in = {}) {
  std::vector<uint8_t> data(std::max<std::size_t>(buf_len, data_in.size()) + 1, 0);
  std::copy(data_in.begin(), data_in.end(), data.begin());
  std::vector<uint8_t> key(recman::kKeyBufferSize, 0);
  std::copy(key_in.begin(), key_in.begin() + std::min(key_in.size(), key.size()), key.begin());
  uint16_t len = buf_len;
  Res r;
  r.status = recman::call(code, pb->get(), data.data(), &len, key.data(), key_num);
  data.resize(len);
  r.data = std::move(data);
  r.key = std::move(key);
  return r;
}

inline std::vector<uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// A record of len bytes with fields placed at offsets (0-based).
inline std::vector<uint8_t> record(uint16_t len,
                                   const std::vector<std::pair<int, std::vector<uint8_t>>>& at) {
  std::vector<uint8_t> r(len, 0);
  for (const auto& [off, b] : at) std::copy(b.begin(), b.end(), r.begin() + off);
  return r;
}

inline std::vector<uint8_t> u16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline std::vector<uint8_t> u32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Runs fn in a child process and returns its exit code (fn's result), or -1.
inline int in_child(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn() & 0xFF);
  int ws = 0;
  if (pid < 0 || ::waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws)) return -1;
  return WEXITSTATUS(ws);
}

}  // namespace recman_test
