/*
 * Tests the forward-record file: the byte layout of one encoded record, lookup by zone, net and
 * node in a file of records placed back to back, and the fatal exit when the file is missing.
 * make_rec builds a zeroed record and file_of joins encoded records with optional trailing bytes.
 * Each test writes such a file and then calls find_forward_record on a path, or get_forward_rec on
 * MERVASK.FWD in the current directory. find_forward_record answers 1 when found, 0 when not, and
 * -1 when the file cannot be opened.
 */
#include "mervask/fwd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mervask/cntl.h"
#include "mervask/fatal.h"
#include "tests/mervask/fakes.h"
#include "tests/support/temp_dir.h"

namespace {

using support::TempDir;

// Value-initialised, so unset fields and the unused part of the password are zero. strncpy copies
// at most size-1 bytes, so the last byte stays zero as a terminator even for a long password.
forward_record make_rec(int zone, int net, int node, int archiver, const char* password = "") {
  forward_record rec{};
  rec.fwd_zone = static_cast<int16_t>(zone);
  rec.fwd_net = static_cast<int16_t>(net);
  rec.fwd_node = static_cast<int16_t>(node);
  rec.archiver = static_cast<uint8_t>(archiver);
  std::strncpy(rec.password, password, sizeof rec.password - 1);
  return rec;
}

// Each record is encoded into a kForwardRecordSize buffer and appended raw, so tail lands directly
// after the last whole record.
std::string file_of(const std::vector<forward_record>& recs, const std::string& tail = "") {
  std::string bytes;
  for (const auto& rec : recs) {
    unsigned char buf[kForwardRecordSize];
    encode_forward_record(rec, buf);
    bytes.append(reinterpret_cast<const char*>(buf), sizeof buf);
  }
  return bytes + tail;
}

TEST(ForwardFile, RecordBytesAreLittleEndianInFieldOrder) {
  // A net above 255 and a node of -1 make byte order and the two's-complement form visible in the
  // encoded bytes.
  forward_record rec = make_rec(2, 0x1234, -1, ARC_ARJ, "pw");
  rec.binkley_type = 1;
  unsigned char buf[kForwardRecordSize];
  encode_forward_record(rec, buf);
  const unsigned char head[] = {0x34, 0x12, 0xFF, 0xFF, 0x02, 0x00, 0x01, 0x00, 0x04, 'p', 'w', 0};
  EXPECT_EQ(0, std::memcmp(buf, head, sizeof head));
  // Every byte past the fixed head must be zero, so the password field is zero-padded. The memcmp
  // round trip then checks that decoding restores the whole struct.
  for (std::size_t i = sizeof head; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0) << i;
  forward_record back = decode_forward_record(buf);
  EXPECT_EQ(0, std::memcmp(&back, &rec, sizeof rec));
}

TEST(ForwardFile, LookupTable) {
  TempDir dir;
  std::string path = dir / "MERVASK.FWD";
  support::write_file(
      path, file_of({make_rec(2, 250, 10, ARC_ZIP, "first"),
                     make_rec(2, 250, 10, ARC_ARJ, "second"), make_rec(0, 0, 0, ARC_NONE)},
                    std::string(50, '\x07')));
  struct Case {
    int zone, net, node;
    int found;
    int archiver;
    const char* password;
  };
  // found is the expected return value; archiver and password are checked only when it is 1.
  const std::vector<Case> cases = {
      {2, 250, 10, 1, ARC_ZIP, "first"},  // the first of two records wins
      {0, 0, 0, 1, ARC_NONE, ""},         // the default record
      {2, 250, 11, 0, 0, nullptr},        // no record of its own
      {1, 250, 10, 0, 0, nullptr},
  };
  // A node without a record of its own gets 0, not the 0:0/0 record. The 50 bytes of 0x07 after
  // the records are in the file for every lookup and must never produce a match.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.zone) + ":" + std::to_string(c.net) + "/" +
                 std::to_string(c.node));
    forward_record rec{};
    ASSERT_EQ(find_forward_record(path, c.zone, c.net, c.node, rec), c.found);
    if (c.found) {
      EXPECT_EQ(rec.archiver, c.archiver);
      EXPECT_STREQ(rec.password, c.password);
    }
  }
}

TEST(ForwardFile, EmptyAndMissingFiles) {
  TempDir dir;
  forward_record rec{};
  support::write_file(dir / "empty", "");
  // An empty file is an ordinary not-found (0), unlike a file that cannot be opened (-1).
  EXPECT_EQ(find_forward_record(dir / "empty", 0, 0, 0, rec), 0);
  EXPECT_EQ(find_forward_record(dir / "missing", 0, 0, 0, rec), -1);
  // A short trailing piece is never compared, even when its bytes would match.
  support::write_file(dir / "short", file_of({make_rec(1, 1, 1, 0)}).substr(0, 132));
  EXPECT_EQ(find_forward_record(dir / "short", 1, 1, 1, rec), 0);
}

TEST(ForwardFile, GetForwardRecAnswersTheRecord) {
  TempDir dir;
  support::write_file(dir / "MERVASK.FWD",
                      file_of({make_rec(1, 2, 3, ARC_LHA, "x"), make_rec(0, 0, 0, ARC_ZIP)}));
  // get_forward_rec opens MERVASK.FWD relative to the current directory, hence the change of
  // directory.
  support::ChangeDir cd(dir.path());
  forward_record rec{};
  EXPECT_EQ(get_forward_rec(1, 2, 3, rec), 1);
  EXPECT_EQ(rec.archiver, ARC_LHA);
  // 9:9/9 answers 0; get_forward_rec does not fall back to the 0:0/0 record either.
  EXPECT_EQ(get_forward_rec(9, 9, 9, rec), 0);
  EXPECT_EQ(get_forward_rec(0, 0, 0, rec), 1);
  EXPECT_EQ(rec.archiver, ARC_ZIP);
}

TEST(ForwardFile, MissingFileEndsTheRunWithALogEntry) {
  TempDir dir;
  support::ChangeDir cd(dir.path());
  // mailcfg is zeroed and given a relative log path, so the fatal exit's log entry lands in the
  // temp directory. fatal_code answers the exit code the lambda ends with. log_path is cleared at
  // the end so later tests in this binary write no log.
  std::memset(&writable_config().mailcfg, 0, sizeof writable_config().mailcfg);
  std::strcpy(writable_config().mailcfg.log_path, "m.log");
  EXPECT_EQ(mervask::fatal_code([] {
              forward_record rec{};
              get_forward_rec(1, 2, 3, rec);
            }),
            1);
  std::string log = support::read_file("m.log");
  EXPECT_NE(log.find("  Unable to load MERVASK.FWD\n"), std::string::npos) << log;
  writable_config().mailcfg.log_path[0] = '\0';
}

}  // namespace
