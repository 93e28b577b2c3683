// Packed records: what a compressed file stores.
#include "platform/recman/packing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Each int is cut to its low eight bits, so cases can write zeros and characters side by side.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

std::string packed(const std::vector<uint8_t>& rec) {
  std::string out;
  recman::pack_record(rec.data(), rec.size(), &out);
  return out;
}

std::vector<uint8_t> unpacked(const std::string& blob, std::size_t length, bool* ok) {
  // Prefilling with 0xEE shows which bytes unpack_record wrote; the damaged-blob test expects all
  // eight to come back zero, so even a refused blob must overwrite the whole record.
  std::vector<uint8_t> rec(length, 0xEE);
  *ok = recman::unpack_record(reinterpret_cast<const uint8_t*>(blob.data()), blob.size(),
                              rec.data(), length);
  return rec;
}

TEST(Packing, FormsByContent) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rec;
    std::string want;
  };
  // The cases show the forms: an all-zero record packs to nothing; form 1 writes a zero stretch as
  // a zero byte and its length ('a',0,0,0,'b' gives 01 'a' 00 03 'b') and drops trailing zeros;
  // form 0 is the bytes as they are after a form byte.
  const std::vector<Case> cases = {
      {"all zeros: nothing", bytes({0, 0, 0, 0}), ""},
      {"no zeros: runs form, bytes as they are", bytes({'a', 'b'}),
       std::string("\x01"
                   "ab",
                   3)},
      {"trailing zeros left out", bytes({'a', 0, 0}),
       std::string("\x01"
                   "a",
                   2)},
      {"a run inside", bytes({'a', 0, 0, 0, 'b'}),
       std::string("\x01"
                   "a\0\x03"
                   "b",
                   5)},
      {"single zeros cost more than they save: plain", bytes({1, 0, 2, 0, 3, 0, 4}),
       std::string("\x00\x01\x00\x02\x00\x03\x00\x04", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string blob = packed(c.rec);
    EXPECT_EQ(blob, c.want);
    bool ok = false;
    // The blob carries no length, so the record size is passed in and unpacking must zero-fill
    // what it leaves out.
    EXPECT_EQ(unpacked(blob, c.rec.size(), &ok), c.rec);
    EXPECT_TRUE(ok);
  }
}

TEST(Packing, LongRunsAndRecordsComeBackWhole) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> rec(1 + rng() % 4000);
    // Stretches of zeros of every length between stretches of bytes.
    for (std::size_t i = 0; i < rec.size();) {
      // Every third round draws stretches up to 600 bytes long, the rest up to 20.
      const std::size_t len = 1 + rng() % (round % 3 == 0 ? 600 : 20);
      const bool zero = rng() % 2 == 0;
      for (std::size_t j = 0; j < len && i < rec.size(); ++j, ++i) {
        // Non-zero stretches draw from 1 to 255, so zeros appear only where a zero stretch was
        // chosen.
        rec[i] = zero ? 0 : static_cast<uint8_t>(1 + rng() % 255);
      }
    }
    const std::string blob = packed(rec);
    // The plain form costs one byte over the record, so packing never exceeds that.
    ASSERT_LE(blob.size(), rec.size() + 1);
    bool ok = false;
    ASSERT_EQ(unpacked(blob, rec.size(), &ok), rec) << round;
    ASSERT_TRUE(ok);
  }
}

TEST(Packing, DamagedBlobsAreRefusedAndLeaveZeros) {
  const std::vector<std::string> damaged = {
      std::string("\x02"
                  "abc",
                  4),  // no such form
      std::string("\x01"
                  "ab\0",
                  4),  // a run without its length
      std::string("\x01"
                  "a\0\0",
                  4),  // a run of length 0
      std::string("\x01"
                  "a\0\xff",
                  4),  // runs past the record
      std::string("\x01"
                  "abcdefghi",
                  10),  // bytes past the record
      std::string("\x00"
                  "abcdefghi",
                  10),  // the same, plain
  };
  for (const std::string& blob : damaged) {
    bool ok = true;
    // The record holds eight bytes, so nine letters overrun it; ok starts true to prove it is
    // cleared.
    EXPECT_EQ(unpacked(blob, 8, &ok), std::vector<uint8_t>(8, 0)) << blob.size();
    EXPECT_FALSE(ok);
  }
}

}  // namespace
