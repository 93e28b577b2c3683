// The rowid layout against the first layout: the same operations on a file of
// each give the same answers, and a file of the first layout is converted on
// open, whole or not at all.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/recman/datafile.h"
#include "platform/recman/keydef.h"
#include "platform/recman/recman.h"
#include "tests/recman/recman_helpers.h"

namespace {

using namespace recman_test;

constexpr uint8_t kTypeInteger = 1;
constexpr uint16_t kRecLen = 16;

// Files created while it lives have the first layout and are opened as they
// stand.
struct FirstLayout {
  FirstLayout() { recman::set_rowid_layout(false); }
  ~FirstLayout() { recman::set_rowid_layout(true); }
};

// Raw SQLite answers about a data file.
struct Raw {
  sqlite3* db = nullptr;
  explicit Raw(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  }
  ~Raw() { sqlite3_close(db); }
  int64_t number(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    int64_t v = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      v = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return v;
  }
  int64_t columns() const { return number("SELECT count(*) FROM pragma_table_info('records')"); }
};

// A file shape and how its records are drawn. Key 0 is at offset 0; a name
// (zstring) at offset 4 or 8.
struct LayoutCase {
  const char* name;
  std::vector<std::vector<Seg>> keys;
  int number_bytes;       // 2 (signed) or 4 (unsigned) at offset 0 or 4
  int number_at;          // offset of the number
  bool ascending;         // numbers drawn in rising order, as message numbers are
  bool renumber;          // updates may change the number
  int rowid_key;          // the key expected to name the rows
  bool positions = true;  // false: ids beyond 4 bytes give no position
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  TempDir dir;
};

// Draws records and keys for one case.
struct Draw {
  const LayoutCase& c;
  std::mt19937 rng{20260417};
  int64_t next_number = 0;
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  Bytes number(int64_t v) const {
    return c.number_bytes == 2 ? u16(static_cast<uint16_t>(v)) : u32(static_cast<uint32_t>(v));
  }
  int64_t some_number() {
    if (c.number_bytes == 2) return below(41) - 20;  // negatives, 0 and positives
    return below(30);
  }
  Bytes some_record(bool new_number) {
    int64_t n;
    if (c.ascending && new_number) {
      next_number += below(3);  // a repeat now and then: status 5 on a unique number
      n = next_number;
    } else {
      n = some_number();
    }
    static const char* const kNames[] = {"ann", "bob", "cy", "dee", "ed"};
    const int name_at = c.number_at == 0 ? 4 : 8;
    Bytes r = record(kRecLen, {{c.number_at, number(n)},
                               {name_at, bytes(kNames[below(5)])},
                               {14, {static_cast<uint8_t>(below(256))}}});
    if (c.number_at != 0) r[0] = static_cast<uint8_t>(below(3));  // area
    return r;
  }
};

// The same operations on a file of each layout give the same statuses,
// records and keys; positions differ and are compared by what they lead to.
TEST_P(LayoutTest, BothLayoutsAnswerAlike) {
  const LayoutCase& c = GetParam();
  const std::string old_path = dir.file("OLD.CV");
  const std::string new_path = dir.file("NEW.CV");
  const Bytes block = create_block(kRecLen, 0, c.keys);
  ASSERT_EQ(create_file(new_path, block), 0);
  FirstLayout first;
  ASSERT_EQ(create_file(old_path, block), 0);
  PosBlock po, pn;
  ASSERT_EQ(open_file(old_path, &po), 0);
  ASSERT_EQ(open_file(new_path, &pn), 0);
  EXPECT_EQ(Raw(old_path).columns(), 2 + static_cast<int64_t>(c.keys.size()));
  EXPECT_EQ(Raw(new_path).columns(), 1 + static_cast<int64_t>(c.keys.size()));

  recman::FileSpec spec;
  ASSERT_EQ(recman::parse_create_block(block.data(), block.size(), &spec), 0);
  ASSERT_EQ(recman::rowid_key_of(spec), c.rowid_key);
  const int nkeys = static_cast<int>(c.keys.size());
  Draw draw{c};
  int key_path = 0;
  Bytes current;
  const int kGets[] = {recman::kGetEqual,    recman::kGetGreater,     recman::kGetGreaterOrEqual,
                       recman::kGetLessThan, recman::kGetLessOrEqual, recman::kGetFirst,
                       recman::kGetLast,     recman::kGetNext,        recman::kGetPrevious,
                       recman::kGetNext,     recman::kGetPrevious};
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    Res a, b;
    const int what = draw.below(step < 60 ? 2 : 10);
    if (what <= 1) {
      const int k = draw.below(nkeys);
      const Bytes rec = draw.some_record(true);
      a = op(recman::kInsert, &po, k, rec, kRecLen);
      b = op(recman::kInsert, &pn, k, rec, kRecLen);
      if (a.status == 0) key_path = k;
    } else if (what == 2 && !current.empty()) {
      Bytes rec = draw.some_record(c.renumber);
      if (!c.renumber) {
        std::copy(current.begin() + c.number_at, current.begin() + c.number_at + c.number_bytes,
                  rec.begin() + c.number_at);
        if (c.number_at != 0) rec[0] = current[0];
      }
      a = op(recman::kUpdate, &po, 0, rec, kRecLen);
      b = op(recman::kUpdate, &pn, 0, rec, kRecLen);
    } else if (what == 3) {
      a = op(recman::kDelete, &po, 0, {}, kRecLen);
      b = op(recman::kDelete, &pn, 0, {}, kRecLen);
    } else if (what == 4) {
      a = op(recman::kGetPosition, &po, 0, {}, kRecLen);
      b = op(recman::kGetPosition, &pn, 0, {}, kRecLen);
      if (!c.positions && a.status == 0 && b.status != 0) {
        ASSERT_EQ(b.status, recman::kInvalidRecordAddress);
        continue;
      }
      ASSERT_EQ(a.status, b.status);
      if (a.status != 0) continue;
      const int k = draw.below(nkeys);
      a = op(recman::kGetDirect, &po, k, a.data, kRecLen);
      b = op(recman::kGetDirect, &pn, k, b.data, kRecLen);
      if (a.status == 0) key_path = k;
    } else {
      int code = kGets[draw.below(static_cast<int>(std::size(kGets)))];
      const bool moves = code == recman::kGetNext || code == recman::kGetPrevious;
      const int k = moves && draw.below(8) != 0 ? key_path : draw.below(nkeys);
      if (draw.below(4) == 0) code += recman::kKeyOnlyBias;
      Bytes key(recman::kKeyBufferSize, 0);
      recman::key_from_record(spec.keys[k], draw.some_record(false).data(), key.data());
      a = op(code, &po, k, {}, kRecLen, key);
      b = op(code, &pn, k, {}, kRecLen, key);
      if (a.status == 0) key_path = k;
    }
    ASSERT_EQ(a.status, b.status);
    if (a.status != 0) continue;
    ASSERT_EQ(a.data, b.data);
    ASSERT_EQ(a.key, b.key);
    if (a.data.size() == kRecLen) current = a.data;
  }
  const Res sa = op(recman::kStat, &po, 0, {}, 10);
  EXPECT_EQ(sa.status, 0);
  EXPECT_EQ(sa.data, op(recman::kStat, &pn, 0, {}, 10).data);
  EXPECT_EQ(close_file(&po), 0);
  EXPECT_EQ(close_file(&pn), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LayoutTest,
    ::testing::Values(
        LayoutCase{"UniqueNumberAndNamesWithDuplicates",
                   {{{1, 4, kKeyModifiable, kTypeUnsignedBinary}},
                    {{5, 8, kKeyDuplicates | kKeyModifiable, kTypeZstring}}},
                   4,
                   0,
                   true,
                   false,
                   0},
        LayoutCase{
            "UniqueNumberInAnyOrderRenumbered",
            {{{1, 4, kKeyModifiable, kTypeUnsignedBinary}}, {{5, 8, kKeyModifiable, kTypeZstring}}},
            4,
            0,
            false,
            true,
            0},
        LayoutCase{"SignedShortNumber",
                   {{{1, 2, kKeyModifiable, kTypeInteger}}, {{5, 8, kKeyModifiable, kTypeZstring}}},
                   2,
                   0,
                   false,
                   true,
                   0},
        LayoutCase{"NumberWithDuplicates",
                   {{{1, 4, kKeyDuplicates, kTypeUnsignedBinary}}},
                   4,
                   0,
                   false,
                   false,
                   0,
                   false},
        LayoutCase{"AreaAndNumberThenUniqueNumber",
                   {{{1, 4, kKeyDuplicates | kKeyModifiable | kKeySegmented, kTypeUnsignedBinary},
                     {5, 4, kKeyDuplicates | kKeyModifiable, kTypeUnsignedBinary}},
                    {{5, 4, kKeyModifiable, kTypeUnsignedBinary}},
                    {{9, 8, kKeyDuplicates | kKeyModifiable, kTypeZstring}}},
                   4,
                   4,
                   true,
                   false,
                   1}),
    [](const auto& p) { return std::string(p.param.name); });

// Walks a key path and returns the records in its order.
std::vector<Bytes> walk(PosBlock* pb, int key_num, uint16_t reclen) {
  std::vector<Bytes> out;
  for (Res r = op(recman::kGetFirst, pb, key_num, {}, reclen); r.status == 0;
       r = op(recman::kGetNext, pb, key_num, {}, reclen)) {
    out.push_back(r.data);
  }
  return out;
}

class ConversionTest : public ::testing::Test {
 protected:
  TempDir dir;
  // A header-like file (number unique as key 1, given in rising order) and a
  // text-like one (number with duplicates, out of order), of the first layout.
  void make_first_layout(const std::string& headers, const std::string& texts) {
    FirstLayout first;
    // The headers compressed, so converting also packs their records.
    ASSERT_EQ(create_file(headers, create_block(kRecLen, recman::kFileCompressed,
                                                {{{1, 4, kKeyDuplicates, kTypeUnsignedBinary}},
                                                 {{5, 4, 0, kTypeUnsignedBinary}},
                                                 {{9, 8, kKeyDuplicates, kTypeZstring}}})),
              0);
    ASSERT_EQ(create_file(
                  texts, create_block(kRecLen, 0, {{{1, 4, kKeyDuplicates, kTypeUnsignedBinary}}})),
              0);
    PosBlock ph, pt;
    ASSERT_EQ(open_file(headers, &ph), 0);
    ASSERT_EQ(open_file(texts, &pt), 0);
    for (uint32_t n : {0, 3, 5, 7, 12}) {
      ASSERT_EQ(op(recman::kInsert, &ph, 0,
                   record(kRecLen, {{0, u32(n % 2)}, {4, u32(n)}, {8, bytes(n > 4 ? "al" : "bo")}}),
                   kRecLen)
                    .status,
                0);
    }
    for (uint32_t n : {7, 0, 3, 12, 5}) {
      for (uint8_t piece = 0; piece < 3; ++piece) {
        ASSERT_EQ(op(recman::kInsert, &pt, 0, record(kRecLen, {{0, u32(n)}, {4, {piece}}}), kRecLen)
                      .status,
                  0);
      }
    }
    ASSERT_EQ(close_file(&ph), 0);
    ASSERT_EQ(close_file(&pt), 0);
  }
};

TEST_F(ConversionTest, FirstOpenConvertsAndEveryKeyWalksAsBefore) {
  const std::string headers = dir.file("MSGHDR.CV");
  const std::string texts = dir.file("MSGTXT.CV");
  make_first_layout(headers, texts);
  std::vector<std::vector<Bytes>> before;
  {
    FirstLayout first;
    PosBlock ph, pt;
    ASSERT_EQ(open_file(headers, &ph), 0);
    ASSERT_EQ(open_file(texts, &pt), 0);
    for (int k = 0; k < 3; ++k) before.push_back(walk(&ph, k, kRecLen));
    before.push_back(walk(&pt, 0, kRecLen));
    ASSERT_EQ(close_file(&ph), 0);
    ASSERT_EQ(close_file(&pt), 0);
  }
  EXPECT_EQ(Raw(headers).number("PRAGMA user_version"), 0);
  ASSERT_EQ(before[3].size(), 15u);

  PosBlock ph, pt;
  ASSERT_EQ(open_file(headers, &ph), 0);
  ASSERT_EQ(open_file(texts, &pt), 0);
  // Open reads the header only; the first operation connects and converts.
  EXPECT_EQ(Raw(headers).number("PRAGMA user_version"), 0);
  ASSERT_EQ(op(recman::kStat, &ph, 0, {}, 64).status, 0);
  ASSERT_EQ(op(recman::kStat, &pt, 0, {}, 64).status, 0);
  // The number names the rows and has no column of its own.
  for (const auto& [path, column] : {std::pair{headers, "k1"}, std::pair{texts, "k0"}}) {
    Raw raw(path);
    EXPECT_EQ(raw.number("PRAGMA user_version"), 1) << path;
    EXPECT_EQ(raw.number(std::string("SELECT count(*) FROM pragma_table_info('records') WHERE "
                                     "name = '") +
                         column + "'"),
              0)
        << path;
  }
  EXPECT_EQ(Raw(headers).number("SELECT max(id) FROM records"), 12);
  // Packed with zero runs (packing.h); the texts, not compressed, stay whole.
  EXPECT_EQ(Raw(headers).number("SELECT count(*) FROM records WHERE substr(rec, 1, 1) = x'01'"), 5);
  EXPECT_EQ(Raw(texts).number("SELECT count(*) FROM records WHERE length(rec) = " +
                              std::to_string(kRecLen)),
            15);
  EXPECT_EQ(Raw(texts).number("SELECT max(id) FROM records"), (int64_t{12} << 31) + 2);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(walk(&ph, k, kRecLen), before[k]) << "key " << k;
  EXPECT_EQ(walk(&pt, 0, kRecLen), before[3]);
  // A taken number is still refused; a text's pieces still follow its last one.
  EXPECT_EQ(op(recman::kInsert, &ph, 0, record(kRecLen, {{4, u32(3)}}), kRecLen).status,
            recman::kDuplicateKey);
  ASSERT_EQ(op(recman::kInsert, &pt, 0, record(kRecLen, {{0, u32(3)}, {4, {9}}}), kRecLen).status,
            0);
  Res r = op(recman::kGetEqual, &pt, 0, {}, kRecLen, u32(3));
  std::vector<uint8_t> pieces;
  for (; r.status == 0 && r.data[0] == 3; r = op(recman::kGetNext, &pt, 0, {}, kRecLen)) {
    pieces.push_back(r.data[4]);
  }
  EXPECT_EQ(pieces, (std::vector<uint8_t>{0, 1, 2, 9}));
  EXPECT_EQ(close_file(&ph), 0);
  EXPECT_EQ(close_file(&pt), 0);
}

TEST_F(ConversionTest, AConversionThatFailsLeavesTheFileAsItWas) {
  const std::string headers = dir.file("MSGHDR.CV");
  const std::string texts = dir.file("MSGTXT.CV");
  make_first_layout(headers, texts);
  // A damaged row: its number's image is too short to convert.
  {
    Raw raw(texts);
    ASSERT_EQ(sqlite3_exec(raw.db, "INSERT INTO records(rec, k0) VALUES(x'00', x'0001')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  PosBlock pt;
  ASSERT_EQ(open_file(texts, &pt), 0);
  EXPECT_EQ(op(recman::kGetFirst, &pt, 0, {}, kRecLen).status, recman::kIoError);
  // Tried again by the next operation, and refused again.
  EXPECT_EQ(op(recman::kStat, &pt, 0, {}, 64).status, recman::kIoError);
  ASSERT_EQ(close_file(&pt), 0);
  Raw raw(texts);
  EXPECT_EQ(raw.number("PRAGMA user_version"), 0);
  EXPECT_EQ(raw.number("SELECT count(*) FROM records"), 16);
  EXPECT_EQ(raw.number("SELECT count(*) FROM sqlite_master WHERE name = 'records_rowid'"), 0);
  // Still readable in its first layout.
  FirstLayout first;
  ASSERT_EQ(open_file(texts, &pt), 0);
  EXPECT_EQ(walk(&pt, 0, kRecLen).size(), 16u);
  EXPECT_EQ(close_file(&pt), 0);
}

// In the rowid layout a record given another value of a key with duplicates
// comes after that value's duplicates, as if inserted then.
TEST(RowidLayoutTest, ARenumberedDuplicateGoesLastOfItsNewValue) {
  TempDir dir;
  const std::string path = dir.file("T.CV");
  ASSERT_EQ(create_file(
                path, create_block(
                          8, 0, {{{1, 4, kKeyDuplicates | kKeyModifiable, kTypeUnsignedBinary}}})),
            0);
  PosBlock pb;
  ASSERT_EQ(open_file(path, &pb), 0);
  for (uint8_t tag : {1, 2, 3}) {
    ASSERT_EQ(
        op(recman::kInsert, &pb, 0, record(8, {{0, u32(tag == 2 ? 5 : 9)}, {4, {tag}}}), 8).status,
        0);
  }
  ASSERT_EQ(op(recman::kGetEqual, &pb, 0, {}, 8, u32(5)).status, 0);
  ASSERT_EQ(op(recman::kUpdate, &pb, 0, record(8, {{0, u32(9)}, {4, {2}}}), 8).status, 0);
  // The place stays with the record: nothing after it.
  EXPECT_EQ(op(recman::kGetNext, &pb, 0, {}, 8).status, recman::kEndOfFile);
  std::vector<uint8_t> tags;
  for (const Bytes& r : walk(&pb, 0, 8)) tags.push_back(r[4]);
  EXPECT_EQ(tags, (std::vector<uint8_t>{1, 3, 2}));
  Res pos = op(recman::kGetPosition, &pb, 0, {}, 8);
  EXPECT_EQ(pos.status, recman::kInvalidRecordAddress);
  EXPECT_EQ(close_file(&pb), 0);
}

}  // namespace
