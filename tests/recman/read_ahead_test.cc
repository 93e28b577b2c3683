// Get Next and Get Previous reading ahead against a query per call: the same
// operations on two files, one read ahead and one not, give the same answers;
// and the changes that must leave rows read ahead behind do.
#include "platform/recman/read_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/recman/datafile.h"
#include "platform/recman/keydef.h"
#include "platform/recman/recman.h"
#include "tests/recman/recman_helpers.h"

namespace {

using namespace recman_test;

constexpr int kOpens = 3;

// Files created and opened while it lives have the first layout.
struct FirstLayout {
  FirstLayout() { recman::set_rowid_layout(false); }
  ~FirstLayout() { recman::set_rowid_layout(true); }
};

// Records: area (u32) at 0, number (u32) at 4, name (zstring) at 8, a byte of
// payload at 16 and one at the record's end.
struct Shape {
  const char* name;
  uint16_t reclen;
  uint16_t file_flags;
  std::vector<std::vector<Seg>> keys;
  bool first_layout = false;
};

void PrintTo(const Shape& s, std::ostream* os) {
  *os << s.name;
}

class ReadAheadCompareTest : public ::testing::TestWithParam<Shape> {
 protected:
  TempDir dir;
};

struct Draw {
  const Shape& s;
  std::mt19937 rng{20261213};
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  Bytes some_record() {
    // Appended: g++ 12 misreads the + form at -O2 (-Wrestrict).
    std::string name(1, static_cast<char>('a' + below(4)));
    name += std::to_string(below(80));
    Bytes r = record(s.reclen, {{0, u32(static_cast<uint32_t>(below(4)))},
                                {4, u32(static_cast<uint32_t>(below(300)))},
                                {8, bytes(name)},
                                {16, {static_cast<uint8_t>(below(256))}}});
    r.back() = static_cast<uint8_t>(below(256));
    return r;
  }
};

// Every operation is run on the same open of each file, the first read ahead,
// the second by a query per call, and must answer alike: status, data buffer
// and its length, key buffer. The opens walk in bursts, while the others
// insert, update (keeping or changing keys), delete and jump about, in and out
// of transactions that end or abort.
TEST_P(ReadAheadCompareTest, AnswersAsAQueryPerCall) {
  const Shape& s = GetParam();
  const std::string ahead_path = dir.file("AHEAD.CV");
  const std::string fresh_path = dir.file("FRESH.CV");
  const Bytes block = create_block(s.reclen, s.file_flags, s.keys);
  std::unique_ptr<FirstLayout> first;
  if (s.first_layout) first = std::make_unique<FirstLayout>();
  ASSERT_EQ(create_file(ahead_path, block), 0);
  ASSERT_EQ(create_file(fresh_path, block), 0);
  PosBlock ahead[kOpens], fresh[kOpens], none;
  for (int i = 0; i < kOpens; ++i) {
    ASSERT_EQ(open_file(ahead_path, &ahead[i]), 0);
    ASSERT_EQ(open_file(fresh_path, &fresh[i]), 0);
  }
  recman::FileSpec spec;
  ASSERT_EQ(recman::parse_create_block(block.data(), block.size(), &spec), 0);
  const int nkeys = static_cast<int>(s.keys.size());
  Draw draw{s};
  int key_path[kOpens] = {};
  bool forward[kOpens] = {true, true, true};
  Bytes current[kOpens];
  bool in_transaction = false;
  int step = 0;

  auto both = [&](int i, int code, int key_num, const Bytes& data, const Bytes& key = {}) {
    recman::set_read_ahead(true);
    const Res a = op(code, &ahead[i], key_num, data, s.reclen, key);
    recman::set_read_ahead(false);
    const Res b = op(code, &fresh[i], key_num, data, s.reclen, key);
    recman::set_read_ahead(true);
    EXPECT_EQ(a.status, b.status) << "step " << step << " op " << code << " open " << i;
    EXPECT_EQ(a.data, b.data) << "step " << step << " op " << code << " open " << i;
    EXPECT_EQ(a.key, b.key) << "step " << step << " op " << code << " open " << i;
    if (a.status == 0 && a.data.size() == s.reclen) current[i] = a.data;
    return a;
  };
  auto walk_step = [&](int i) {
    if (draw.below(12) == 0) forward[i] = !forward[i];
    int code = forward[i] ? recman::kGetNext : recman::kGetPrevious;
    if (draw.below(6) == 0) code += recman::kKeyOnlyBias;
    both(i, code, key_path[i], {});
  };

  for (; step < 6000 && !::testing::Test::HasFailure(); ++step) {
    const int i = draw.below(kOpens);
    const int what = draw.below(100);
    if (what < 30) {
      walk_step(i);
    } else if (what < 36) {
      // A burst: an open walks on while nothing else happens.
      for (int n = draw.below(70); n > 0; --n) walk_step(i);
    } else if (what < 46) {
      static const int kGets[] = {
          recman::kGetEqual,    recman::kGetGreater,     recman::kGetGreaterOrEqual,
          recman::kGetLessThan, recman::kGetLessOrEqual, recman::kGetFirst,
          recman::kGetLast};
      int code = kGets[draw.below(static_cast<int>(std::size(kGets)))];
      if (draw.below(5) == 0) code += recman::kKeyOnlyBias;
      const int k = draw.below(nkeys);
      Bytes key(recman::kKeyBufferSize, 0);
      recman::key_from_record(spec.keys[k], draw.some_record().data(), key.data());
      if (both(i, code, k, {}, key).status == 0) key_path[i] = k;
    } else if (what < 56) {
      const int k = draw.below(nkeys);
      if (both(i, recman::kInsert, k, draw.some_record()).status == 0) key_path[i] = k;
    } else if (what < 66) {
      // Keys kept: payload alone.
      if (current[i].empty()) continue;
      Bytes rec = current[i];
      rec[16] = static_cast<uint8_t>(draw.below(256));
      rec.back() = static_cast<uint8_t>(draw.below(256));
      both(i, recman::kUpdate, 0, rec);
    } else if (what < 71) {
      both(i, recman::kUpdate, 0, draw.some_record());
    } else if (what < 77) {
      both(i, recman::kDelete, 0, {});
    } else if (what < 82) {
      if (both(i, recman::kGetPosition, 0, {}).status != 0) continue;
      recman::set_read_ahead(true);
      const Res pos = op(recman::kGetPosition, &ahead[i], 0, {}, s.reclen);
      const int k = draw.below(nkeys);
      if (both(i, recman::kGetDirect, k, pos.data).status == 0) key_path[i] = k;
    } else if (what < 88) {
      if (in_transaction) continue;
      ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
      in_transaction = true;
    } else if (what < 92) {
      if (!in_transaction) continue;
      const int code = draw.below(2) == 0 ? recman::kEndTransaction : recman::kAbortTransaction;
      ASSERT_EQ(op(code, &none, 0, {}, 0).status, 0);
      in_transaction = false;
    } else {
      // Walks of several opens, interleaved.
      for (int n = draw.below(40); n > 0; --n) walk_step(draw.below(kOpens));
    }
  }
  if (in_transaction) {
    ASSERT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, 0);
  }
  // Both files hold the same records in every order.
  for (int k = 0; k < nkeys; ++k) {
    for (const int code : {recman::kGetFirst, recman::kGetLast}) {
      int n = 0;
      const int move = code == recman::kGetFirst ? recman::kGetNext : recman::kGetPrevious;
      for (Res r = both(0, code, k, {}); r.status == 0 && !HasFailure(); r = both(0, move, k, {})) {
        ++n;
      }
      EXPECT_GT(n, 50) << "key " << k;
    }
  }
  for (int i = 0; i < kOpens; ++i) {
    EXPECT_EQ(close_file(&ahead[i]), 0);
    EXPECT_EQ(close_file(&fresh[i]), 0);
  }
}

const std::vector<std::vector<Seg>> kHeaderKeys = {
    {{1, 4, kKeyDuplicates | kKeyModifiable | kKeySegmented, kTypeUnsignedBinary},
     {5, 4, kKeyDuplicates | kKeyModifiable, kTypeUnsignedBinary}},
    {{5, 4, kKeyModifiable, kTypeUnsignedBinary}},
    {{9, 8, kKeyDuplicates | kKeyModifiable, kTypeZstring}}};

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReadAheadCompareTest,
    ::testing::Values(
        // As MSGHDR.CV: the number names the rows, records packed.
        Shape{"Headers", 24, recman::kFileCompressed, kHeaderKeys},
        Shape{"HeadersFirstLayout", 24, recman::kFileCompressed, kHeaderKeys, true},
        // As MSGTXT.CV: long records under a number with duplicates.
        Shape{"LongTextsUnderANumberWithDuplicates",
              3575,
              0,
              {{{5, 4, kKeyDuplicates | kKeyModifiable, kTypeUnsignedBinary}}}},
        // No integer key: ids in insertion order, a unique name.
        Shape{"UniqueNameAndArea",
              24,
              0,
              {{{9, 8, kKeyModifiable, kTypeZstring}},
               {{1, 4, kKeyDuplicates | kKeyModifiable, kTypeUnsignedBinary}}}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- changes that leave rows read ahead behind ------------------------------

// Records of 16 bytes: number (u32, unique, naming the rows) at 0, name at 4,
// payload byte at 12.
constexpr uint16_t kLen = 16;

Bytes numbered(uint32_t n, uint8_t payload) {
  return record(kLen, {{0, u32(n)}, {4, bytes("name")}, {12, {payload}}});
}

struct Walked {
  uint32_t number = 0;
  uint8_t payload = 0;
};

Walked walked(const Res& r) {
  Walked w;
  if (r.status == 0 && r.data.size() == kLen) {
    w.number = r.data[0] | r.data[1] << 8;
    w.payload = r.data[12];
  }
  return w;
}

class ReadAheadDropTest : public ::testing::Test {
 public:
  TempDir dir;
  std::string path = dir.file("WALK.CV");
  PosBlock walker, other, none;

  // Records 10, 20, ... 100, payload = number / 10.
  void SetUp() override {
    ASSERT_EQ(create_file(path, create_block(kLen, 0,
                                             {{{1, 4, kKeyModifiable, kTypeUnsignedBinary}},
                                              {{5, 8, kKeyDuplicates, kTypeZstring}}})),
              0);
    ASSERT_EQ(open_file(path, &walker), 0);
    ASSERT_EQ(open_file(path, &other), 0);
    for (uint32_t n = 10; n <= 100; n += 10) {
      ASSERT_EQ(
          op(recman::kInsert, &other, 0, numbered(n, static_cast<uint8_t>(n / 10)), kLen).status,
          0);
    }
  }
  void TearDown() override {
    close_file(&walker);
    close_file(&other);
  }
  // Walks three records from an end, so that the walker stands on the third
  // with the fourth read ahead (30 with 40 ahead, or 80 with 70).
  void walk_three(bool forward, bool key_only) {
    ASSERT_EQ(op(forward ? recman::kGetFirst : recman::kGetLast, &walker, 0, {}, kLen).status, 0);
    const int move =
        (forward ? recman::kGetNext : recman::kGetPrevious) + (key_only ? recman::kKeyOnlyBias : 0);
    for (int n = 0; n < 2; ++n) ASSERT_EQ(op(move, &walker, 0, {}, kLen).status, 0);
  }
  Res get(PosBlock* pb, uint32_t n) { return op(recman::kGetEqual, pb, 0, {}, kLen, u32(n)); }
};

struct DropCase {
  const char* name;
  bool forward;
  bool key_only_walk;
  std::function<int(ReadAheadDropTest&)> change;  // returns the status of the change
  uint32_t number;                                // what the next step gives
  uint8_t payload;
};

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadAheadDropCaseTest : public ReadAheadDropTest,
                              public ::testing::WithParamInterface<DropCase> {};

TEST_P(ReadAheadDropCaseTest, TheNextStepSeesTheChange) {
  const DropCase& c = GetParam();
  walk_three(c.forward, c.key_only_walk);
  ASSERT_EQ(c.change(*this), 0);
  const Res r = op(c.forward ? recman::kGetNext : recman::kGetPrevious, &walker, 0, {}, kLen);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(walked(r).number, c.number);
  EXPECT_EQ(walked(r).payload, c.payload);
}

int update_to(ReadAheadDropTest& t, PosBlock* pb, uint32_t from, uint32_t to, uint8_t payload) {
  const int s = t.get(pb, from).status;
  return s != 0 ? s : op(recman::kUpdate, pb, 0, numbered(to, payload), kLen).status;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReadAheadDropCaseTest,
    ::testing::Values(
        DropCase{"AnotherOpenInsertsRightAfterThePlace", true, false,
                 [](ReadAheadDropTest& f) {
                   return op(recman::kInsert, &f.other, 0, numbered(35, 99), kLen).status;
                 },
                 35, 99},
        DropCase{"AnotherOpenDeletesTheRowAhead", true, false,
                 [](ReadAheadDropTest& f) {
                   const int s = f.get(&f.other, 40).status;
                   return s != 0 ? s : op(recman::kDelete, &f.other, 0, {}, kLen).status;
                 },
                 50, 5},
        DropCase{"AnotherOpenUpdatesTheRowAheadKeepingItsKeys", true, false,
                 [](ReadAheadDropTest& f) { return update_to(f, &f.other, 40, 40, 77); }, 40, 77},
        DropCase{"AnotherOpenMovesARowIntoTheRange", true, false,
                 [](ReadAheadDropTest& f) { return update_to(f, &f.other, 90, 35, 9); }, 35, 9},
        DropCase{"AnotherOpenMovesTheRowAheadAway", true, false,
                 [](ReadAheadDropTest& f) { return update_to(f, &f.other, 40, 95, 4); }, 50, 5},
        DropCase{"TheWalkerMovesItsOwnRecord", true, false,
                 [](ReadAheadDropTest& f) { return update_to(f, &f.walker, 30, 45, 3); }, 50, 5},
        DropCase{"AWalkBackwardsAndAnInsertBeforeThePlace", false, false,
                 [](ReadAheadDropTest& f) {
                   return op(recman::kInsert, &f.other, 0, numbered(75, 98), kLen).status;
                 },
                 75, 98},
        DropCase{"KeyOnlyRowsDoNotAnswerAWholeGet", true, true,
                 [](ReadAheadDropTest&) { return 0; }, 40, 4}),
    [](const auto& p) { return std::string(p.param.name); });

// An update of a record no batch holds, keys kept, leaves the walk's rows in
// place and shows in them nothing but what it changed.
TEST_F(ReadAheadDropTest, AnUpdateBehindTheWalkKeepsItsRows) {
  walk_three(true, false);
  ASSERT_EQ(op(recman::kUpdate, &walker, 0, numbered(30, 33), kLen).status, 0);
  ASSERT_EQ(update_to(*this, &other, 10, 10, 11), 0);
  std::vector<uint32_t> numbers;
  for (Res r = op(recman::kGetNext, &walker, 0, {}, kLen); r.status == 0;
       r = op(recman::kGetNext, &walker, 0, {}, kLen)) {
    numbers.push_back(walked(r).number);
    EXPECT_EQ(walked(r).payload, walked(r).number / 10);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(walked(get(&other, 30)).payload, 33);
}

// Rows read inside a transaction that aborts are not given after it.
TEST_F(ReadAheadDropTest, AnAbortLeavesTheRowsOfTheTransactionBehind) {
  ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
  for (uint32_t n : {35, 36, 37}) {
    ASSERT_EQ(op(recman::kInsert, &other, 0, numbered(n, 1), kLen).status, 0);
  }
  ASSERT_EQ(get(&walker, 30).status, 0);
  ASSERT_EQ(walked(op(recman::kGetNext, &walker, 0, {}, kLen)).number, 35u);
  ASSERT_EQ(walked(op(recman::kGetNext, &walker, 0, {}, kLen)).number, 36u);  // 37 read ahead
  ASSERT_EQ(op(recman::kAbortTransaction, &none, 0, {}, 0).status, 0);
  EXPECT_EQ(walked(op(recman::kGetNext, &walker, 0, {}, kLen)).number, 40u);
}

// Another process's writes: rows read ahead outside a transaction are given
// for a short while only, and never once this process takes the file into a
// transaction.
TEST_F(ReadAheadDropTest, AnotherProcessesUpdateShowsAfterAWhileOrInATransaction) {
  for (const bool transaction : {false, true}) {
    SCOPED_TRACE(transaction ? "in a transaction" : "after a while");
    walk_three(true, false);
    const uint8_t payload = transaction ? 55 : 44;
    ASSERT_EQ(in_child([&] {
                PosBlock c;
                if (open_file(path, &c) != 0) return 200;
                return update_to(*this, &c, 40, 40, payload);
              }),
              0);
    if (transaction) {
      ASSERT_EQ(op(recman::kBeginTransaction, &none, 0, {}, 0).status, 0);
    } else {
      std::this_thread::sleep_for(recman::kReadAheadMaxAge + std::chrono::milliseconds(20));
    }
    EXPECT_EQ(walked(op(recman::kGetNext, &walker, 0, {}, kLen)).payload, payload);
    if (transaction) {
      ASSERT_EQ(op(recman::kEndTransaction, &none, 0, {}, 0).status, 0);
    }
  }
}

}  // namespace
