/*
 * Tests the record manager through the helper wrappers, each against files made in a temporary
 * directory of its own. A test builds a create block from a record length, file flags and key
 * segments, and creates the file. It opens the file into a PosBlock and drives operations by their
 * codes, checking the status, data and key bytes that come back. The files are SQLite databases
 * underneath, so some tests read the records table or the -shm file directly. The transaction and
 * lock tests run a second process through in_child and count_records and read its exit code.
 */
#include "platform/recman/recman.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/le.h"
#include "platform/recman/datafile.h"
#include "tests/recman/recman_helpers.h"

namespace {

using namespace recman_test;

// Walks the whole key path from Get First with Get Next and returns, per record,
// the bytes [off, off + n) of the record.
std::vector<Bytes> walk(PosBlock* pb, int key_num, uint16_t reclen, int off, int n,
                        bool backwards = false) {
  // Collects one slice per record. The walk stops at the first nonzero status, and the check below
  // fails the test unless that status was End Of File; the records gathered up to then are still
  // returned.
  std::vector<Bytes> out;
  // A backward walk starts from Get Last and steps with Get Previous, so the result comes out in
  // reverse key order.
  Res r = op(backwards ? recman::kGetLast : recman::kGetFirst, pb, key_num, {}, reclen);
  while (r.status == 0) {
    // Callers keep off + n within reclen, so the slice stays inside the returned record.
    out.emplace_back(r.data.begin() + off, r.data.begin() + off + n);
    r = op(backwards ? recman::kGetPrevious : recman::kGetNext, pb, key_num, {}, reclen);
  }
  EXPECT_EQ(r.status, recman::kEndOfFile);
  return out;
}

// gtest builds a new fixture for each test, so every test gets its own TempDir, and dir.file(name)
// gives paths inside it.
class RecmanTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// ---- orderings -----------------------------------------------------------

struct OrderCase {
  const char* name;
  // The record length used in the create block and as the buffer length of every operation in the
  // case.
  uint16_t reclen;
  // Each Seg is {position counted from 1, length, flags, type}, so a segment at position 1 covers
  // record offset 0.
  std::vector<Seg> key;
  std::vector<Bytes> inserted;  // records' first bytes, in insertion order
  std::vector<int> expected;    // indexes into inserted, in key order
};

// Runs the RecmanTest fixture once per OrderCase, with a fresh directory for each case.
class OrderingTest : public RecmanTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderingTest, GetFirstNextAndLastPreviousFollowTheKeyOrder) {
  const OrderCase& c = GetParam();
  const std::string path = dir.file("ORDER.CV");
  // Flags 0 and a single key, so key 0 is the only path walked.
  ASSERT_EQ(create_file(path, create_block(c.reclen, 0, {c.key})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  for (const Bytes& b : c.inserted) {
    // record() places the bytes at offset 0 of a record of reclen bytes, and the rest stays zero,
    // as the expected records below assume.
    ASSERT_EQ(op(recman::kInsert, &pb, 0, record(c.reclen, {{0, b}}), c.reclen).status, 0);
  }
  std::vector<Bytes> want;
  for (int i : c.expected) {
    Bytes w = c.inserted[i];
    // The expected record is the inserted prefix padded with zeros to reclen, the same form
    // record() gave it at insert.
    w.resize(c.reclen, 0);
    want.push_back(w);
  }
  EXPECT_EQ(walk(&pb, 0, c.reclen, 0, c.reclen), want);
  // The backward walk must give exactly the forward order reversed.
  std::vector<Bytes> back(want.rbegin(), want.rend());
  EXPECT_EQ(walk(&pb, 0, c.reclen, 0, c.reclen, true), back);
  EXPECT_EQ(close_file(&pb), 0);
}

// Pads with NUL bytes to the given width; zs("AB", 8) is 'A', 'B' and six zeros, and a string
// longer than width is cut.
Bytes zs(const std::string& s, std::size_t width) {
  Bytes b(s.begin(), s.end());
  b.resize(width, 0);
  return b;
}
// Takes a by value, so the caller's vector is left alone and the joined copy is returned.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each expected list follows from the key type. For UnsignedTwoBytes the values 256, 255, 65535, 1
// and 0 sort by number as 0, 1, 255, 256, 65535, which gives indexes 4, 3, 1, 0, 2. In
// ZstringCaseSensitiveShorterFirst, "", "AB", "ABC" and "ABCD" come before "abc", so upper case
// sorts ahead and a prefix sorts ahead of its longer strings. In ZstringStopsAtNul the record 'B',
// 0, 'z' compares as "B" and lands between "AA" and "BA". Segmented orders by the number first,
// then the string, so (1,""), (1,"b"), (1,"z"), (2,"a"), (256,"a").
INSTANTIATE_TEST_SUITE_P(
    Orderings, OrderingTest,
    ::testing::Values(
        OrderCase{"UnsignedTwoBytes",
                  4,
                  {{1, 2, 0, kTypeUnsignedBinary}},
                  {u16(0x0100), u16(0x00FF), u16(0xFFFF), u16(0x0001), u16(0)},
                  {4, 3, 1, 0, 2}},
        OrderCase{"UnsignedFourBytes",
                  4,
                  {{1, 4, 0, kTypeUnsignedBinary}},
                  {u32(0x00010000), u32(0x0000FFFF), u32(0x01000000), u32(0x000000FF)},
                  {3, 1, 0, 2}},
        OrderCase{"ZstringCaseSensitiveShorterFirst",
                  8,
                  {{1, 8, 0, kTypeZstring}},
                  {zs("abc", 8), zs("ABCD", 8), zs("ABC", 8), zs("", 8), zs("AB", 8)},
                  {3, 4, 2, 1, 0}},
        OrderCase{"ZstringStopsAtNul",
                  8,
                  {{1, 8, kKeyDuplicates, kTypeZstring}},
                  {Bytes{'B', 0, 'z'}, Bytes{'A', 'A'}, Bytes{'B', 'A'}},
                  {1, 0, 2}},
        OrderCase{"SegmentedFirstThenSecond",
                  8,
                  {{1, 2, kKeySegmented, kTypeUnsignedBinary}, {3, 6, 0, kTypeZstring}},
                  {cat(u16(2), zs("a", 6)), cat(u16(1), zs("z", 6)), cat(u16(1), zs("b", 6)),
                   cat(u16(0x100), zs("a", 6)), cat(u16(1), zs("", 6))},
                  {4, 2, 1, 0, 3}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- duplicates ------------------------------------------------------------

TEST_F(RecmanTest, DuplicatesComeBackInInsertionOrderBothWays) {
  // The key covers offsets 0..3 and the tag sits at offset 5, so the tag never takes part in the
  // key.
  const std::string path = dir.file("DUPS.CV");
  // Key 0: zstring at 1..4 with duplicates; byte 5 tells the records apart.
  ASSERT_EQ(create_file(path, create_block(6, 0, {{{1, 4, kKeyDuplicates, kTypeZstring}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  // Three A's (tags 1, 3, 5), two B's (2, 6) and one C (4), inserted interleaved so that insertion
  // order differs from key order.
  const std::vector<std::pair<std::string, uint8_t>> rows = {{"A", 1}, {"B", 2}, {"A", 3},
                                                             {"C", 4}, {"A", 5}, {"B", 6}};
  for (const auto& [k, tag] : rows) {
    ASSERT_EQ(op(recman::kInsert, &pb, 0, record(6, {{0, bytes(k)}, {5, {tag}}}), 6).status, 0);
  }
  auto tags = [](const std::vector<Bytes>& v) {
    std::vector<int> t;
    for (const Bytes& b : v) t.push_back(b[0]);
    return t;
  };
  // Duplicates keep insertion order within their key, forward and, reversed, backward: A gives 1,
  // 3, 5, then B gives 2, 6, then C gives 4.
  EXPECT_EQ(tags(walk(&pb, 0, 6, 5, 1)), (std::vector<int>{1, 3, 5, 2, 6, 4}));
  EXPECT_EQ(tags(walk(&pb, 0, 6, 5, 1, true)), (std::vector<int>{4, 6, 2, 5, 3, 1}));

  // Get Equal finds the first duplicate; Get Next / Previous step among them.
  Res r = op(recman::kGetEqual, &pb, 0, {}, 6, bytes("B"));
  // Of the two B's, Get Equal lands on the first one inserted, tag 2.
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data[5], 2);
  // Read as a C string, so the returned key buffer must hold a NUL after "B".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.key.data())), "B");
  EXPECT_EQ(op(recman::kGetNext, &pb, 0, {}, 6).data[5], 6);
  EXPECT_EQ(op(recman::kGetPrevious, &pb, 0, {}, 6).data[5], 2);
  // The second Get Previous crosses from the first B into the A's and lands on the last A
  // inserted, tag 5.
  EXPECT_EQ(op(recman::kGetPrevious, &pb, 0, {}, 6).data[5], 5);
}

// ---- unique keys, modifiable keys ---------------------------------------------

TEST_F(RecmanTest, UniqueViolationIsFiveOnInsertAndUpdate) {
  // Neither key has the duplicates flag, so both must stay unique; both are modifiable, so an
  // update may change them.
  const std::string path = dir.file("UNIQ.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0,
                                           {{{1, 4, kKeyModifiable, kTypeUnsignedBinary}},
                                            {{5, 4, kKeyModifiable, kTypeZstring}}})),
            0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  // Record 1 has keys (1, "one") and record 2 has keys (2, "two").
  ASSERT_EQ(op(recman::kInsert, &pb, 0, record(8, {{0, u32(1)}, {4, bytes("one")}}), 8).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, record(8, {{0, u32(2)}, {4, bytes("two")}}), 8).status, 0);
  // Same key 0, and (other record) same key 1.
  EXPECT_EQ(op(recman::kInsert, &pb, 0, record(8, {{0, u32(1)}, {4, bytes("new")}}), 8).status,
            recman::kDuplicateKey);
  // Key 0 is new here and only key 1 clashes, so an Insert checks every key, not only the key
  // number it is given.
  EXPECT_EQ(op(recman::kInsert, &pb, 0, record(8, {{0, u32(3)}, {4, bytes("two")}}), 8).status,
            recman::kDuplicateKey);
  // Update record 2 to the key 1 value of record 1.
  ASSERT_EQ(op(recman::kGetEqual, &pb, 0, {}, 8, u32(2)).status, 0);
  // Update acts on the record Get Equal just made current; taking "one" for key 1 clashes with
  // record 1.
  EXPECT_EQ(op(recman::kUpdate, &pb, 0, record(8, {{0, u32(2)}, {4, bytes("one")}}), 8).status,
            recman::kDuplicateKey);
  // Nothing of the refused writes is there.
  EXPECT_EQ(walk(&pb, 1, 8, 4, 3), (std::vector<Bytes>{bytes("one"), bytes("two")}));
  // A legal update moves the record along the key.
  ASSERT_EQ(op(recman::kGetEqual, &pb, 0, {}, 8, u32(2)).status, 0);
  // Key 0 drops from 2 to 0, so the record now walks ahead of record 1 on key 0.
  EXPECT_EQ(op(recman::kUpdate, &pb, 0, record(8, {{0, u32(0)}, {4, bytes("abc")}}), 8).status, 0);
  EXPECT_EQ(walk(&pb, 0, 8, 4, 3), (std::vector<Bytes>{bytes("abc"), bytes("one")}));
}

// Flags 0 make key 0 neither modifiable nor open to duplicates.
TEST_F(RecmanTest, ChangingANonModifiableKeyIsTen) {
  const std::string path = dir.file("NOMOD.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, record(8, {{0, u32(7)}, {4, bytes("x")}}), 8).status, 0);
  // No Get comes before this Update, since the Insert leaves its record current. Only the key
  // bytes decide the refusal: 7 becomes 8.
  EXPECT_EQ(op(recman::kUpdate, &pb, 0, record(8, {{0, u32(8)}}), 8).status,
            recman::kModifiableKeyError);
  // The key stays 7 while the other bytes change, which the non-modifiable key allows.
  EXPECT_EQ(op(recman::kUpdate, &pb, 0, record(8, {{0, u32(7)}, {4, bytes("y")}}), 8).status, 0);
  Res r = op(recman::kGetFirst, &pb, 0, {}, 8);
  EXPECT_EQ(r.data, record(8, {{0, u32(7)}, {4, bytes("y")}}));
}

// ---- not found, end of file, missing file -----------------------------------

TEST_F(RecmanTest, NotFoundEndOfFileAndMissingFile) {
  const std::string path = dir.file("NF.CV");
  ASSERT_EQ(create_file(path, create_block(4, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  // On an empty file the first and last records are both reported as End Of File, not Key Not
  // Found.
  EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 4).status, recman::kEndOfFile);
  EXPECT_EQ(op(recman::kGetLast, &pb, 0, {}, 4).status, recman::kEndOfFile);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(10), 4).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(20), 4).status, 0);
  // With records 10 and 20, an exact search for 15 is Key Not Found.
  EXPECT_EQ(op(recman::kGetEqual, &pb, 0, {}, 4, u32(15)).status, recman::kKeyNotFound);
  // Nothing lies above the largest key, which shows as End Of File rather than Key Not Found.
  EXPECT_EQ(op(recman::kGetGreater, &pb, 0, {}, 4, u32(20)).status, recman::kEndOfFile);
  // Searching at or above 15 lands on 20, the last record, so the Get Next after it is End Of
  // File.
  Res r = op(recman::kGetGreaterOrEqual, &pb, 0, {}, 4, u32(15));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data, u32(20));
  EXPECT_EQ(op(recman::kGetNext, &pb, 0, {}, 4).status, recman::kEndOfFile);
  // Searching below 15 lands on 10, the first record, so the Get Previous after it is End Of File.
  r = op(recman::kGetLessThan, &pb, 0, {}, 4, u32(15));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data, u32(10));
  EXPECT_EQ(op(recman::kGetPrevious, &pb, 0, {}, 4).status, recman::kEndOfFile);

  PosBlock missing;
  EXPECT_EQ(open_file(dir.file("NOSUCH.CV"), &missing), recman::kFileNotFound);
  // A missing directory along the path is reported the same way as a missing file.
  EXPECT_EQ(open_file(dir.file("nodir/NOSUCH.CV"), &missing), recman::kFileNotFound);
}

// The file is created under a lower-case name and opened under an upper-case one.
TEST_F(RecmanTest, OpenFindsTheFileWhateverTheCaseOfItsName) {
  const Bytes kBlock = create_block(4, 0, {{{1, 4, 0, kTypeUnsignedBinary}}});
  ASSERT_EQ(create_file(dir.file("files.cv"), kBlock), 0);
  {
    PosBlock pb;
    ASSERT_EQ(open_file(dir.file("files.cv"), &pb), 0);
    ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(7), 4).status, 0);
    ASSERT_EQ(close_file(&pb), 0);
  }
  PosBlock pb;
  ASSERT_EQ(open_file(dir.file("FILES.CV"), &pb), 0);
  Res r = op(recman::kGetFirst, &pb, 0, {}, 4);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data, u32(7));
  // The open reached the lower-case file and made no upper-case one; this check holds only on a
  // file system where names that differ in case are distinct.
  EXPECT_FALSE(std::filesystem::exists(dir.file("FILES.CV")));
}

// Out of descriptors, an Open fails as an error, not as a missing file: a
// caller that creates missing files must not create this one anew.
TEST_F(RecmanTest, OpenWithoutADescriptorLeftIsAnErrorNotAMissingFile) {
  const std::string path = dir.file("HANDLES.CV");
  ASSERT_EQ(create_file(path, create_block(4, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  // EXPECT_EXIT runs the block in a child process, so the lowered descriptor limit and the
  // descriptors it takes never reach the test process. std::_Exit passes Open's status out as the
  // exit code without running destructors or exit handlers, so the status must fit in an exit
  // code.
  EXPECT_EXIT(
      {
        // Every descriptor from 3 on taken, and no more allowed.
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        PosBlock pb;
        std::_Exit(open_file(path, &pb));
      },
      ::testing::ExitedWithCode(recman::kIoError), "");
}

// Both files exist side by side, and each is filled with a different value so a read shows which
// one an open reached.
TEST_F(RecmanTest, TwoNamesDifferingOnlyInCaseOpenOnlyByTheExactName) {
  const Bytes kBlock = create_block(4, 0, {{{1, 4, 0, kTypeUnsignedBinary}}});
  for (auto [name, value] : {std::pair{"two.cv", 1u}, {"TWO.CV", 2u}}) {
    ASSERT_EQ(create_file(dir.file(name), kBlock), 0);
    PosBlock pb;
    ASSERT_EQ(open_file(dir.file(name), &pb), 0);
    ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(value), 4).status, 0);
    ASSERT_EQ(close_file(&pb), 0);
  }
  for (auto [name, value] : {std::pair{"two.cv", 1u}, {"TWO.CV", 2u}}) {
    PosBlock pb;
    // With an exact match present, each name opens its own file and not the other one.
    ASSERT_EQ(open_file(dir.file(name), &pb), 0) << name;
    EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 4).data, u32(value)) << name;
  }
  PosBlock pb;
  // "Two.Cv" matches both files only when case is ignored, and it is reported as not found rather
  // than opening either one.
  EXPECT_EQ(open_file(dir.file("Two.Cv"), &pb), recman::kFileNotFound);
}

// ---- positions, Get Direct, key-only ------------------------------------------

TEST_F(RecmanTest, GetDirectReadsByPositionAndChangesTheKeyPath) {
  const std::string path = dir.file("DIRECT.CV");
  // Key 0: number; key 1: name with duplicates.
  ASSERT_EQ(create_file(path, create_block(12, 0,
                                           {{{1, 4, 0, kTypeUnsignedBinary}},
                                            {{5, 8, kKeyDuplicates, kTypeZstring}}})),
            0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  // On key 1 the names sort as alpha (2), bravo (4), charlie (3), delta (1), which the steps below
  // rely on.
  const std::vector<std::pair<uint32_t, std::string>> rows = {
      {1, "delta"}, {2, "alpha"}, {3, "charlie"}, {4, "bravo"}};
  for (const auto& [n, s] : rows) {
    ASSERT_EQ(op(recman::kInsert, &pb, 0, record(12, {{0, u32(n)}, {4, bytes(s)}}), 12).status, 0);
  }
  // Position of record 3 (found along key 0).
  ASSERT_EQ(op(recman::kGetEqual, &pb, 0, {}, 12, u32(3)).status, 0);
  // The position of the current record comes back as four bytes of data, later passed unchanged to
  // Get Direct.
  Res pos = op(recman::kGetPosition, &pb, 0, {}, 12);
  ASSERT_EQ(pos.status, 0);
  ASSERT_EQ(pos.data.size(), 4u);
  // Move elsewhere, then come back by position on key 1.
  ASSERT_EQ(op(recman::kGetFirst, &pb, 0, {}, 12).status, 0);
  // The position travels in the data buffer, and the key number given, 1, becomes the key path for
  // the steps that follow.
  Res d = op(recman::kGetDirect, &pb, 1, pos.data, 12);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.data, record(12, {{0, u32(3)}, {4, bytes("charlie")}}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.key.data())), "charlie");
  // Key path is now the name: next is delta, previous of that charlie, then bravo.
  Res n = op(recman::kGetNext, &pb, 1, {}, 12);
  ASSERT_EQ(n.status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(n.key.data())), "delta");
  // The place was set on key 1, so stepping on key 0 is refused with Different Key Number instead
  // of moving.
  EXPECT_EQ(op(recman::kGetNext, &pb, 0, {}, 12).status, recman::kDifferentKeyNumber);
  // Going back from delta gives charlie, and the Get Previous after that gives bravo.
  ASSERT_EQ(op(recman::kGetPrevious, &pb, 1, {}, 12).status, 0);
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(op(recman::kGetPrevious, &pb, 1, {}, 12).key.data())),
      "bravo");
  // A position that names no record.
  EXPECT_EQ(op(recman::kGetDirect, &pb, 0, u32(999), 12).status, recman::kInvalidRecordAddress);
}

TEST_F(RecmanTest, StatGivesTheSpecAndTheRecordCountAsATransactionSeesIt) {
  const std::string path = dir.file("STAT.CV");
  ASSERT_EQ(create_file(path, create_block(12, 0,
                                           {{{1, 4, 0, kTypeUnsignedBinary}},
                                            {{5, 8, kKeyDuplicates, kTypeZstring}}})),
            0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  // Stat fills ten bytes, and bytes 6..9 hold the record count in little-endian order. A wrong
  // length yields 0xFFFFFFFF so that the comparisons fail instead of reading past the data.
  auto records = [&] {
    Res r = op(recman::kStat, &pb, 0, {}, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data.size(), 10u);
    return r.data.size() == 10 ? base::get_le32(r.data.data() + 6) : 0xFFFFFFFFu;
  };
  Res spec = op(recman::kStat, &pb, 0, {}, 10);
  ASSERT_EQ(spec.status, 0);
  // Bytes 0..1 give the record length, 12. Bytes 2..3 read 4096. Bytes 4..5 give the number of
  // keys, 2.
  EXPECT_EQ(base::get_le16(spec.data.data()), 12);
  EXPECT_EQ(base::get_le16(spec.data.data() + 2), 4096);
  EXPECT_EQ(base::get_le16(spec.data.data() + 4), 2);
  EXPECT_EQ(records(), 0u);
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(op(recman::kInsert, &pb, 0, record(12, {{0, u32(n)}, {4, bytes("x")}}), 12).status,
              0);
  }
  EXPECT_EQ(records(), 3u);
  ASSERT_EQ(op(recman::kGetEqual, &pb, 0, {}, 12, u32(2)).status, 0);
  // Deleting record 2 outside a transaction lowers the count at once, from 3 to 2.
  ASSERT_EQ(op(recman::kDelete, &pb, 0, {}, 12).status, 0);
  EXPECT_EQ(records(), 2u);
  // Transactions take no file, so Begin is called with a data length of 0.
  ASSERT_EQ(op(recman::kBeginTransaction, &pb, 0, {}, 0).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, record(12, {{0, u32(9)}, {4, bytes("y")}}), 12).status, 0);
  // Inside the transaction the count includes the uncommitted insert, and it falls back to 2 after
  // the abort.
  EXPECT_EQ(records(), 3u);
  ASSERT_EQ(op(recman::kAbortTransaction, &pb, 0, {}, 0).status, 0);
  EXPECT_EQ(records(), 2u);
  // One byte short of the ten Stat fills is refused as a short buffer.
  EXPECT_EQ(op(recman::kStat, &pb, 0, {}, 9).status, recman::kDataBufferTooShort);
  PosBlock none;
  // A block that was never opened answers File Not Open.
  EXPECT_EQ(op(recman::kStat, &none, 0, {}, 10).status, recman::kFileNotOpen);
}

TEST_F(RecmanTest, GetLastKeyOnlyFillsTheKeyBufferAlone) {
  const std::string path = dir.file("KEYONLY.CV");
  // Key 0 is a two-byte number at offsets 0..1 followed by a four-byte number at offsets 2..5, and
  // the first segment decides first.
  ASSERT_EQ(create_file(path, create_block(8, 0,
                                           {{{1, 2, kKeySegmented, kTypeUnsignedBinary},
                                             {3, 4, 0, kTypeUnsignedBinary}}})),
            0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  EXPECT_EQ(op(recman::kGetLastKeyOnly, &pb, 0, {}, 8).status, recman::kEndOfFile);
  // The keys are (1,900), (2,5), (2,70000) and (1,100000), so the last in key order is (2,70000)
  // even though 100000 is the largest second value. Bytes 6..7 lie outside the key.
  for (auto [a, n] : {std::pair{1, 900u}, {2, 5u}, {2, 70000u}, {1, 100000u}}) {
    ASSERT_EQ(op(recman::kInsert, &pb, 0,
                 record(8, {{0, u16(static_cast<uint16_t>(a))}, {2, u32(n)}, {6, {0x55, 0x66}}}), 8)
                  .status,
              0);
  }
  // The data buffer is prefilled so the read can show it was left untouched.
  const Bytes marker(8, 0xAA);
  Res r = op(recman::kGetLastKeyOnly, &pb, 0, marker, 8);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Bytes(r.key.begin(), r.key.begin() + 6), cat(u16(2), u32(70000)));
  // The data comes back exactly as the marker, so a key-only read copies no record bytes.
  EXPECT_EQ(r.data, marker);
  // The key-only read gives a place on the path but no record to update.
  EXPECT_EQ(op(recman::kUpdate, &pb, 0, record(8, {}), 8).status, recman::kInvalidPositioning);
  // The place from the key-only read still works for stepping: the key just before (2,70000) is
  // (2,5).
  Res p = op(recman::kGetPrevious, &pb, 0, {}, 8);
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(Bytes(p.data.begin(), p.data.begin() + 6), cat(u16(2), u32(5)));
}

TEST_F(RecmanTest, TwoOpensOfOneFileMoveIndependently) {
  const std::string path = dir.file("TWO.CV");
  ASSERT_EQ(create_file(path, create_block(4, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock a, b;
  ASSERT_EQ(open_file(path, &a), 0);
  // Two opens of one file give two PosBlocks, each with its own place on the key path.
  ASSERT_EQ(open_file(path, &b), 0);
  // Records inserted through a are seen through b as well.
  for (uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(op(recman::kInsert, &a, 0, u32(n), 4).status, 0);
  ASSERT_EQ(op(recman::kGetFirst, &a, 0, {}, 4).status, 0);
  ASSERT_EQ(op(recman::kGetLast, &b, 0, {}, 4).status, 0);
  EXPECT_EQ(op(recman::kGetNext, &a, 0, {}, 4).data, u32(2));
  EXPECT_EQ(op(recman::kGetPrevious, &b, 0, {}, 4).data, u32(4));
  EXPECT_EQ(op(recman::kGetNext, &a, 0, {}, 4).data, u32(3));
  EXPECT_EQ(close_file(&a), 0);
  // Closing a leaves b's place and b's open as they were, while a itself answers File Not Open.
  EXPECT_EQ(op(recman::kGetPrevious, &b, 0, {}, 4).data, u32(3));
  EXPECT_EQ(op(recman::kGetNext, &a, 0, {}, 4).status, recman::kFileNotOpen);
}

TEST_F(RecmanTest, DeleteKeepsThePlaceForGetNext) {
  const std::string path = dir.file("DEL.CV");
  ASSERT_EQ(create_file(path, create_block(4, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  for (uint32_t n = 1; n <= 4; ++n) ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(n), 4).status, 0);
  ASSERT_EQ(op(recman::kGetEqual, &pb, 0, {}, 4, u32(2)).status, 0);
  // After the delete no record is current, so the second Delete is refused.
  ASSERT_EQ(op(recman::kDelete, &pb, 0, {}, 4).status, 0);
  EXPECT_EQ(op(recman::kDelete, &pb, 0, {}, 4).status, recman::kInvalidPositioning);
  // The place where the deleted record stood is kept, so Get Next moves on to 3.
  EXPECT_EQ(op(recman::kGetNext, &pb, 0, {}, 4).data, u32(3));
  EXPECT_EQ(walk(&pb, 0, 4, 0, 4), (std::vector<Bytes>{u32(1), u32(3), u32(4)}));
}

// ---- persistence, compression --------------------------------------------------

TEST_F(RecmanTest, RecordsAndKeysSurviveCloseAndReopen) {
  const std::string path = dir.file("KEEP.CV");
  // The file is compressed and has a unique number key plus a name key with duplicates.
  ASSERT_EQ(create_file(path, create_block(16, recman::kFileCompressed,
                                           {{{1, 4, 0, kTypeUnsignedBinary}},
                                            {{5, 10, kKeyDuplicates, kTypeZstring}}})),
            0);
  {
    PosBlock pb;
    ASSERT_EQ(open_file(path, &pb), 0);
    // The insertion order matches neither key's order, so the walks after reopening show that both
    // key orders were stored.
    for (auto [n, s] : {std::pair{3u, "c"}, {1u, "b"}, {2u, "a"}}) {
      ASSERT_EQ(op(recman::kInsert, &pb, 0, record(16, {{0, u32(n)}, {4, bytes(s)}}), 16).status,
                0);
    }
    ASSERT_EQ(close_file(&pb), 0);
  }
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  EXPECT_EQ(walk(&pb, 0, 16, 0, 4), (std::vector<Bytes>{u32(1), u32(2), u32(3)}));
  EXPECT_EQ(walk(&pb, 1, 16, 4, 1), (std::vector<Bytes>{bytes("a"), bytes("b"), bytes("c")}));
  // Key 0's uniqueness is still enforced after reopening; the empty name on key 1 allows
  // duplicates.
  EXPECT_EQ(op(recman::kInsert, &pb, 0, record(16, {{0, u32(2)}}), 16).status,
            recman::kDuplicateKey);
}

TEST_F(RecmanTest, CompressedRecordsAreStoredShortAndGivenBackAtFullLength) {
  const std::string path = dir.file("MSGTXT.CV");
  // The record length is well past 255, so the zeros in the second record need more than one run.
  const uint16_t reclen = 3575;
  ASSERT_EQ(create_file(path, create_block(reclen, recman::kFileCompressed,
                                           {{{1, 4, kKeyDuplicates, kTypeUnsignedBinary}}})),
            0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  const Bytes full = record(reclen, {{0, u32(9)}, {4, bytes("Hello, world")}});
  Bytes busy = record(reclen, {{0, u32(9)}});
  // A nonzero last byte means no trailing zeros can be dropped, so the whole record must be packed
  // in runs.
  busy[reclen - 1] = 'x';  // nothing to drop
  ASSERT_EQ(op(recman::kInsert, &pb, 0, full, reclen).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, busy, reclen).status, 0);
  // The buffer is longer than a record, and the data returned is exactly reclen bytes, the full
  // unpacked record.
  Res r = op(recman::kGetFirst, &pb, 0, {}, 4000);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data, full);
  r = op(recman::kGetNext, &pb, 0, {}, reclen);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data, busy);

  sqlite3* db = nullptr;
  // The file is opened read-only with SQLite itself to see how long each stored blob is, below the
  // record manager.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT length(rec) FROM records ORDER BY id", -1, &st, nullptr),
            SQLITE_OK);
  // Packed (packing.h): the form byte, the number, its zeros as one run, the
  // text; the other record's zeros as runs of 255 before its last byte.
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // 16 bytes: the form byte, the one byte of the number, two bytes for its zero run, then the 12
  // text bytes. Nothing is counted for the zeros after the text.
  EXPECT_EQ(sqlite3_column_int(st, 0), 1 + 1 + 2 + 12);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // 3575 bytes less the number byte and the final 'x' leave 3573 zeros. At up to 255 a run that is
  // 15 runs of two bytes each, which with the form byte, the number byte and 'x' makes 33.
  EXPECT_EQ(sqlite3_column_int(st, 0), 1 + 1 + 2 * 15 + 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// ---- transactions and other processes ----------------------------------------

int count_records(const std::string& path) {
  PosBlock pb;
  if (open_file(path, &pb) != 0) return 200;
  int n = 0;
  Res r = op(recman::kGetFirst, &pb, 0, {}, 8);
  while (r.status == 0) {
    ++n;
    r = op(recman::kGetNext, &pb, 0, {}, 8);
  }
  close_file(&pb);
  // Closed before returning, so a child leaves no open of its own behind.
  return r.status == recman::kEndOfFile ? n : 100 + r.status;
}

TEST_F(RecmanTest, TransactionOverTwoFilesCommitsOrAbortsAsOne) {
  const std::string txt = dir.file("MSGTXT.CV");
  // The two files are named in different case.
  const std::string hdr = dir.file("msghdr.cv");
  const auto block = create_block(8, 0, {{{1, 4, kKeyDuplicates, kTypeUnsignedBinary}}});
  ASSERT_EQ(create_file(txt, block), 0);
  ASSERT_EQ(create_file(hdr, block), 0);
  PosBlock t, h;
  ASSERT_EQ(open_file(txt, &t), 0);
  ASSERT_EQ(open_file(hdr, &h), 0);
  PosBlock none;

  // Begin works with an unopened block; a second Begin while one is active is refused.
  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  EXPECT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, recman::kTransactionActive);
  for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(op(recman::kInsert, &t, 0, u32(n), 8).status, 0);
  ASSERT_EQ(op(recman::kInsert, &h, 0, u32(1), 8).status, 0);
  // Inside the transaction the writer sees its own records, another process none.
  EXPECT_EQ(walk(&t, 0, 8, 0, 4).size(), 3u);
  // The child's result is ten times the text count plus the header count, so 0 means it saw no
  // uncommitted record in either file. The encoding stays readable only while each count is below
  // 10.
  EXPECT_EQ(in_child([&] { return count_records(txt) * 10 + count_records(hdr); }), 0);
  ASSERT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, 0);
  // 31 means three text records and one header record are visible to another process once End
  // returns.
  EXPECT_EQ(in_child([&] { return count_records(txt) * 10 + count_records(hdr); }), 31);

  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  ASSERT_EQ(op(recman::kInsert, &t, 0, u32(4), 8).status, 0);
  ASSERT_EQ(op(recman::kInsert, &h, 0, u32(2), 8).status, 0);
  ASSERT_EQ(op(recman::kGetEqual, &h, 0, {}, 8, u32(1)).status, 0);
  ASSERT_EQ(op(recman::kDelete, &h, 0, {}, 8).status, 0);
  // The abort undoes writes to both files, the insert into hdr and the delete from it alike.
  ASSERT_EQ(op(recman::kAbortTransaction, &none, 0, {}, 0).status, 0);
  EXPECT_EQ(in_child([&] { return count_records(txt) * 10 + count_records(hdr); }), 31);
  // hdr holds only record 1 again: the delete was undone along with the insert of 2.
  EXPECT_EQ(walk(&h, 0, 8, 0, 4), (std::vector<Bytes>{u32(1)}));
  // With no transaction active, End and Abort are both refused with the same status.
  EXPECT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, recman::kEndTransactionError);
  EXPECT_EQ(op(recman::kAbortTransaction, &none, 0, {}, 0).status, recman::kEndTransactionError);
}

TEST_F(RecmanTest, OutsideATransactionEachWriteCommitsAtOnce) {
  const std::string path = dir.file("AUTO.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(1), 8).status, 0);
  // With no Begin, each Insert is visible to another process as soon as it returns.
  EXPECT_EQ(in_child([&] { return count_records(path); }), 1);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(2), 8).status, 0);
  EXPECT_EQ(in_child([&] { return count_records(path); }), 2);
}

TEST_F(RecmanTest, ASecondProcessReadsWhileTheFirstWrites) {
  const std::string path = dir.file("SHARED.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(n), 8).status, 0);
  PosBlock none;
  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(4), 8).status, 0);
  // The writer holds the file's write lock; a reader is not held up by it.
  EXPECT_EQ(in_child([&] { return count_records(path); }), 3);
  ASSERT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, 0);
  EXPECT_EQ(in_child([&] { return count_records(path); }), 4);
}

TEST_F(RecmanTest, AWriteAgainstALockHeldElsewhereIsEightyFive) {
  const std::string path = dir.file("LOCKED.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  PosBlock none;
  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(1), 8).status, 0);
  const int child = in_child([&] {
    // This is set inside the child only, so that its insert gives up against the parent's lock
    // after a short wait.
    recman::set_busy_timeout(50);
    PosBlock c;
    // The open itself succeeds in the child, and 200 would mark a failed open apart from a refused
    // insert.
    if (open_file(path, &c) != 0) return 200;
    return op(recman::kInsert, &c, 0, u32(2), 8).status;
  });
  // The parent's transaction holds the write lock, so the child's insert fails with File Locked.
  EXPECT_EQ(child, recman::kFileLocked);
  ASSERT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, 0);
  // Only the parent's record 1 is committed; the child's insert left nothing behind.
  EXPECT_EQ(in_child([&] { return count_records(path); }), 1);
}

// ---- version and bad input ------------------------------------------------------

TEST_F(RecmanTest, VersionFillsFiveBytes) {
  PosBlock none;
  Res r = op(recman::kVersion, &none, 0, {}, 5);
  ASSERT_EQ(r.status, 0);
  // Version needs no open file and fills five fixed bytes.
  EXPECT_EQ(r.data, (Bytes{6, 0, 0, 0, 'N'}));
  EXPECT_EQ(op(recman::kVersion, &none, 0, {}, 4).status, recman::kDataBufferTooShort);
}

TEST_F(RecmanTest, OpenRefusesWhatIsNotARecordManagerFile) {
  const std::string text = dir.file("README.TXT");
  // Each candidate fails the header check in its own way: plain text, an empty file, an SQLite
  // database without the record manager's application id, a directory and a FIFO.
  std::ofstream(text) << "just some text, long enough to look like a file\n";
  const std::string empty = dir.file("EMPTY.CV");
  std::ofstream(empty).flush();
  const std::string foreign = dir.file("FOREIGN.DB");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "CREATE TABLE records(id INTEGER, rec BLOB)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  // Opened for its header, a FIFO must not wait for a writer.
  const std::string fifo = dir.file("FIFO.CV");
  // No process ever opens the FIFO for writing, so an open that waited for a writer would hang the
  // test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string path;
    int status;
  };
  for (const Case& c :
       {Case{text, recman::kNotRecordManagerFile}, Case{empty, recman::kNotRecordManagerFile},
        Case{foreign, recman::kNotRecordManagerFile},
        Case{dir.path(), recman::kNotRecordManagerFile}, Case{fifo, recman::kNotRecordManagerFile},
        Case{dir.file("MISSING.CV"), recman::kFileNotFound}, Case{"", recman::kInvalidFileName}}) {
    PosBlock pb;
    EXPECT_EQ(open_file(c.path, &pb), c.status) << c.path;
  }
  // An unterminated path.
  PosBlock pb;
  // The buffer holds only 'a' bytes with no NUL, so the name has no end inside it; it must be
  // refused as an invalid name rather than read past the buffer.
  std::array<uint8_t, recman::kKeyBufferSize> key;
  key.fill('a');
  uint16_t len = 0;
  EXPECT_EQ(recman::call(recman::kOpen, pb.get(), nullptr, &len, key.data(), -1),
            recman::kInvalidFileName);
}

// Open reads the header; what only a connection shows comes with the first
// operation, every time it is tried.
TEST_F(RecmanTest, ADamagedSpecificationAnswersTheFirstOperation) {
  const std::string path = dir.file("NOSPEC.CV");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The application id marks the file as the record manager's, so Open's header check passes,
  // while the file has no specification at all.
  ASSERT_EQ(sqlite3_exec(db,
                         ("PRAGMA application_id = " + std::to_string(recman::kApplicationId) +
                          "; CREATE TABLE records(id INTEGER, rec BLOB)")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  // The fault shows on the first operation, and the Stat after it reports it again, so a failed
  // check is not kept as a success.
  EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 64).status, recman::kNotRecordManagerFile);
  EXPECT_EQ(op(recman::kStat, &pb, 0, {}, 64).status, recman::kNotRecordManagerFile);
  // Close still succeeds on such a file.
  EXPECT_EQ(close_file(&pb), 0);
}

TEST_F(RecmanTest, BadCallsGiveAStatus) {
  const std::string path = dir.file("BAD.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  PosBlock closed;
  struct Case {
    const char* what;
    int op;
    PosBlock* pb;
    int key_num;
    uint16_t buf_len;
    int status;
  };
  // Each case makes one call with no data, and each must fail with its own status while the file
  // stays usable.
  const Case cases[] = {
      {"unknown operation", 99, &pb, 0, 8, recman::kInvalidOperation},
      {"unknown operation 40", 40, &pb, 0, 8, recman::kInvalidOperation},
      {"negative operation", -3, &pb, 0, 8, recman::kInvalidOperation},
      {"get on a block never opened", recman::kGetFirst, &closed, 0, 8, recman::kFileNotOpen},
      {"close of a block never opened", recman::kClose, &closed, 0, 8, recman::kFileNotOpen},
      {"key number the file lacks", recman::kGetFirst, &pb, 1, 8, recman::kInvalidKeyNumber},
      {"negative key number", recman::kGetEqual, &pb, -1, 8, recman::kInvalidKeyNumber},
      {"insert on a missing key", recman::kInsert, &pb, 3, 8, recman::kInvalidKeyNumber},
      {"get into a short buffer", recman::kGetFirst, &pb, 0, 7, recman::kDataBufferTooShort},
      {"insert from a short buffer", recman::kInsert, &pb, 0, 7, recman::kDataBufferTooShort},
      {"get next without a place", recman::kGetNext, &pb, 0, 8, recman::kInvalidPositioning},
      {"update without a record", recman::kUpdate, &pb, 0, 8, recman::kInvalidPositioning},
      {"delete without a record", recman::kDelete, &pb, 0, 8, recman::kInvalidPositioning},
      {"position without a record", recman::kGetPosition, &pb, 0, 8, recman::kInvalidPositioning},
      {"get direct into a short buffer", recman::kGetDirect, &pb, 0, 3,
       recman::kDataBufferTooShort},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(op(c.op, c.pb, c.key_num, {}, c.buf_len).status, c.status) << c.what;
  }
  // Null buffers.
  EXPECT_EQ(recman::call(recman::kGetFirst, pb.get(), nullptr, nullptr, nullptr, 0),
            recman::kKeyBufferTooShort);
  uint8_t key[recman::kKeyBufferSize] = {};
  EXPECT_EQ(recman::call(recman::kGetFirst, pb.get(), nullptr, nullptr, key, 0),
            recman::kDataBufferTooShort);
  // A null position block is reported as File Not Open before the null data buffer.
  EXPECT_EQ(recman::call(recman::kGetFirst, nullptr, nullptr, nullptr, key, 0),
            recman::kFileNotOpen);
  // Version needs no file but still needs a data buffer of five bytes.
  EXPECT_EQ(recman::call(recman::kVersion, nullptr, nullptr, nullptr, nullptr, 0),
            recman::kDataBufferTooShort);
  // The file is still in order after all that.
  EXPECT_EQ(op(recman::kInsert, &pb, 0, u32(1), 8).status, 0);
  EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 8).data, record(8, {{0, u32(1)}}));
}

struct CreateCase {
  const char* name;
  std::vector<uint8_t> block;
  // A name relative to the temporary directory; it may include a subdirectory.
  std::string sub;  // file name under the temporary directory
  int status;
};

class CreateTest : public RecmanTest, public ::testing::WithParamInterface<CreateCase> {};

// A failed create must leave no file at all at the path.
TEST_P(CreateTest, BadCreateBlocksGiveAStatusAndNoFile) {
  const CreateCase& c = GetParam();
  const std::string path = dir.file(c.sub);
  EXPECT_EQ(create_file(path, c.block), c.status);
  EXPECT_FALSE(std::filesystem::exists(path));
}

std::vector<uint8_t> truncated(std::vector<uint8_t> b, std::size_t n) {
  b.resize(n);
  return b;
}
// Writes v low byte first at offsets at and at + 1, the byte order the create block is read in.
std::vector<uint8_t> with_u16(std::vector<uint8_t> b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
  return b;
}

// Record length 8 and one key of two segments. The cases below depend on where the block keeps its
// fields: the record length at offset 0, the key count at 4, and the two segments' positions at 16
// and 32.
const auto kGoodBlock =
    create_block(8, 0, {{{1, 2, kKeySegmented, kTypeUnsignedBinary}, {3, 4, 0, kTypeZstring}}});

// SegmentBeyondRecord moves the four-byte second segment to position 6, so it would cover
// positions 6..9 of an 8-byte record. SegmentAtZero gives position 0, which is below the first
// position, 1. MoreKeysThanGiven claims three keys where the block describes one, so the block is
// too short for them. Cutting the block to 40 bytes leaves the second segment's entry at 32
// incomplete.
INSTANTIATE_TEST_SUITE_P(
    Create, CreateTest,
    ::testing::Values(
        CreateCase{"ShortFileSpec", truncated(kGoodBlock, 10), "A.CV", recman::kDataBufferTooShort},
        CreateCase{"MissingLastSegment", truncated(kGoodBlock, 40), "A.CV",
                   recman::kDataBufferTooShort},
        CreateCase{"ZeroRecordLength", with_u16(kGoodBlock, 0, 0), "A.CV",
                   recman::kInvalidRecordLength},
        CreateCase{"SegmentBeyondRecord", with_u16(kGoodBlock, 32, 6), "A.CV",
                   recman::kInvalidKeyLength},
        CreateCase{"SegmentAtZero", with_u16(kGoodBlock, 16, 0), "A.CV", recman::kInvalidKeyLength},
        CreateCase{"MoreKeysThanGiven", with_u16(kGoodBlock, 4, 3), "A.CV",
                   recman::kDataBufferTooShort},
        CreateCase{"MissingDirectory", kGoodBlock, "nodir/A.CV", recman::kCreateFailed}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RecmanTest, CreateReplacesAnExistingFile) {
  const std::string path = dir.file("AGAIN.CV");
  const auto block = create_block(4, 0, {{{1, 4, 0, kTypeUnsignedBinary}}});
  ASSERT_EQ(create_file(path, block), 0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(1), 4).status, 0);
  ASSERT_EQ(close_file(&pb), 0);
  // Passing -1 as the third argument refuses to overwrite the existing file, while the default
  // call replaces it.
  EXPECT_EQ(create_file(path, block, -1), recman::kFileExists);
  ASSERT_EQ(create_file(path, block), 0);
  ASSERT_EQ(open_file(path, &pb), 0);
  // The replaced file is empty, so the record inserted before it is gone.
  EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 4).status, recman::kEndOfFile);
}

TEST_F(RecmanTest, EveryOperationCodeWithOddArgumentsGivesAStatus) {
  const std::string path = dir.file("SWEEP.CV");
  ASSERT_EQ(create_file(path, create_block(8, recman::kFileCompressed,
                                           {{{1, 4, kKeyDuplicates, kTypeUnsignedBinary}},
                                            {{5, 4, kKeyModifiable, kTypeZstring}}})),
            0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  for (uint32_t n = 1; n <= 3; ++n) {
    // Key 0 allows duplicates and key 1 is modifiable, so the sweep can hit more branches of
    // insert and update.
    ASSERT_EQ(op(recman::kInsert, &pb, 0, record(8, {{0, u32(n)}, {4, u32(n)}}), 8).status, 0);
  }
  int calls = 0;
  for (int code = -2; code < 520; ++code) {
    // The skip compares code % 100, so codes such as Close plus 100 are skipped as well, while
    // negative codes never match.
    if (code % 100 == recman::kReset || code % 100 == recman::kClose) continue;
    for (int key_num : {-2, -1, 0, 1, 2, 200}) {
      for (uint16_t len : {0, 3, 4, 7, 8, 300}) {
        // Every code is tried with each of six key numbers and six buffer lengths, 36 calls per
        // code.
        Res r = op(code, &pb, key_num, {}, len);
        EXPECT_GE(r.status, 0);
        // No call may hand back more data than the larger of its buffer length and 5.
        EXPECT_LE(r.data.size(), std::max<std::size_t>(len, 5));
        ++calls;
      }
    }
  }
  PosBlock none;
  // Ends any transaction a swept code may have begun; the status is ignored since none may be
  // active.
  op(recman::kAbortTransaction, &none, 0, {}, 0);
  EXPECT_GT(calls, 1000);
  // Whatever the sweep did, the file is still open and readable along both keys.
  EXPECT_EQ(op(recman::kGetFirst, &pb, 1, {}, 8).status, 0);
  EXPECT_EQ(close_file(&pb), 0);
  ASSERT_EQ(open_file(path, &pb), 0);
  EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 8).status, 0);
}

// The rank depends only on a path's last component, compared without regard to case. A suffix such
// as .OLD, or a directory named like a listed file, does not match.
TEST(CommitRankTest, TheCallersOrderThenTheRest) {
  recman::set_commit_order({"MSGTXT.CV", "MSGHDR.CV", "AREAINFO.CV"});
  const std::pair<const char*, recman::CommitRank> cases[] = {
      {"/bbs/msg/MSGTXT.CV", 0},
      {"msgtxt.cv", 0},
      {"/bbs/msg/MsgHdr.Cv", 1},
      {"AREAINFO.CV", 2},
      {"/bbs/msg/MSGTXT.CV.OLD", recman::kCommitLast},
      {"/bbs/FILES.CV", recman::kCommitLast},
      {"/bbs/MSGTXT/USERS.CV", recman::kCommitLast},
  };
  for (const auto& [path, rank] : cases) EXPECT_EQ(recman::commit_rank_of(path), rank) << path;
  // Without an order every file ranks alike: the commit keeps the order of first touch.
  recman::set_commit_order({});
  EXPECT_EQ(recman::commit_rank_of("/bbs/msg/MSGTXT.CV"), recman::kCommitLast);
  EXPECT_EQ(recman::commit_rank_of("AREAINFO.CV"), recman::kCommitLast);
}

TEST_F(RecmanTest, ARefusedInsertInsideATransactionLeavesTheRestToCommit) {
  const std::string path = dir.file("MSGHDR.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb, none;
  ASSERT_EQ(open_file(path, &pb), 0);
  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(1), 8).status, 0);
  // The refused duplicate does not end the transaction; the next insert still succeeds inside it.
  EXPECT_EQ(op(recman::kInsert, &pb, 0, u32(1), 8).status, recman::kDuplicateKey);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(2), 8).status, 0);
  // Closed before End: its writes still belong to the transaction.
  ASSERT_EQ(close_file(&pb), 0);
  ASSERT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, 0);
  // The two accepted inserts are committed even though the file was closed before End.
  EXPECT_EQ(in_child([&] { return count_records(path); }), 2);
}

TEST_F(RecmanTest, LongRunsOfDuplicatesWalkBothWays) {
  const std::string path = dir.file("RUN.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, kKeyDuplicates, kTypeZstring}}})), 0);
  PosBlock pb, none;
  ASSERT_EQ(open_file(path, &pb), 0);
  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  std::vector<Bytes> want;
  // 600 records: every third one gets key "b" and the rest get "a". The loop index is stored at
  // offset 4 so that each record can be told apart.
  for (uint32_t i = 0; i < 600; ++i) {
    const Bytes rec = record(8, {{0, bytes(i % 3 == 0 ? "b" : "a")}, {4, u32(i)}});
    ASSERT_EQ(op(recman::kInsert, &pb, 0, rec, 8).status, 0);
  }
  ASSERT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, 0);
  // The expected order is the 400 "a" records in insertion order, then the 200 "b" records in
  // insertion order.
  for (const char* k : {"a", "b"}) {
    for (uint32_t i = 0; i < 600; ++i) {
      if ((i % 3 == 0) == (k[0] == 'b')) want.push_back(u32(i));
    }
  }
  EXPECT_EQ(walk(&pb, 0, 8, 4, 4), want);
  EXPECT_EQ(walk(&pb, 0, 8, 4, 4, true), std::vector<Bytes>(want.rbegin(), want.rend()));
}

TEST_F(RecmanTest, ResetForgetsEveryOpenAndTheTransaction) {
  const std::string path = dir.file("RESET.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  PosBlock pb, none;
  ASSERT_EQ(open_file(path, &pb), 0);
  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(1), 8).status, 0);
  // Reset takes no file, like the transaction calls.
  ASSERT_EQ(op(recman::kReset, &none, 0, {}, 0).status, 0);
  // The open made before Reset is gone, and so is the transaction, so End is refused.
  EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 8).status, recman::kFileNotOpen);
  EXPECT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, recman::kEndTransactionError);
  ASSERT_EQ(open_file(path, &pb), 0);
  // The insert inside the reset transaction was never committed, so the reopened file is empty.
  EXPECT_EQ(op(recman::kGetFirst, &pb, 0, {}, 8).status, recman::kEndOfFile);
}

// The log's frames as the shared index counts them: [0] written, [1] copied
// back into the file (the index header's mxFrame and the checkpoint's nBackfill).
std::array<uint32_t, 2> log_frames(const std::string& path) {
  // Both counts stay zero when the -shm file is missing or shorter than 100 bytes. They are copied
  // in host byte order, the order the shared index is kept in.
  std::ifstream shm(path + "-shm", std::ios::binary);
  std::array<char, 100> head{};
  shm.read(head.data(), head.size());
  std::array<uint32_t, 2> frames{};
  if (shm.gcount() == static_cast<std::streamsize>(head.size())) {
    std::memcpy(&frames[0], head.data() + 16, 4);
    std::memcpy(&frames[1], head.data() + 96, 4);
  }
  return frames;
}

TEST_F(RecmanTest, CloseCopiesTheLogBackWhileAReaderKeepsItOpen) {
  const std::string path = dir.file("LOGGED.CV");
  ASSERT_EQ(create_file(path, create_block(8, 0, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
  // A reader's connection (the BBS's) keeps the log from being removed at close.
  sqlite3* reader = nullptr;
  // The reader runs a query so its connection has the database and the log in use while the record
  // manager works.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM records", nullptr, nullptr, nullptr),
            SQLITE_OK);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  for (uint32_t n = 1; n <= 20; ++n) ASSERT_EQ(op(recman::kInsert, &pb, 0, u32(n), 8).status, 0);
  const auto open_frames = log_frames(path);
  // Each insert outside a transaction commits, so after 20 of them the log has frames and not all
  // of them are copied back yet.
  EXPECT_GT(open_frames[0], 0u);
  EXPECT_LT(open_frames[1], open_frames[0]) << "copied back before the close";
  ASSERT_EQ(close_file(&pb), 0);
  const auto closed_frames = log_frames(path);
  // Close copies every frame back but leaves the log in place while the reader is still open, so
  // the written count is unchanged and the copied count reaches it.
  EXPECT_EQ(closed_frames[0], open_frames[0]);
  EXPECT_EQ(closed_frames[1], closed_frames[0]);
  sqlite3_close(reader);
  // After the reader is gone, a fresh open still finds all 20 records.
  EXPECT_EQ(count_records(path), 20);
}

}  // namespace
