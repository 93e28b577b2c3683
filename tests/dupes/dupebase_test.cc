// DUPES.CV: lookups, the oldest-first limit, a damaged file.
#include "bfiles/dupebase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bfiles/btrfile.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"
#include "tests/support/temp_dir.h"

namespace {

// "prefix" followed by n, built by appending (g++ 12 misreads the + form at -O2).
std::string numbered(const char* prefix, int n) {
  std::string key = prefix;
  key += std::to_string(n);
  return key;
}

// The written keys, oldest first.
std::vector<std::string> keys(dupe_base& db) {
  // entries fills the vector oldest first and answers 0; only the key strings are kept, so callers
  // compare plain strings.
  std::vector<dupe_entry> all;
  EXPECT_EQ(db.entries(all), 0);
  std::vector<std::string> out;
  for (const dupe_entry& e : all) out.push_back(e.key);
  return out;
}

TEST(DupeBase, FindsWhatWasAddedAndRefusesItTwice) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  dupe_base db;
  // With no file at the path yet, open answers 12; create then makes the base.
  EXPECT_EQ(db.open(path.c_str()), 12);
  ASSERT_EQ(db.create(path.c_str()), 0);
  // find answers 0 for a held key and 4 for one not held, which every later check relies on.
  EXPECT_EQ(db.find("3 M 2:250/1 00000001"), 4);
  ASSERT_EQ(db.add("3 M 2:250/1 00000001", 1000), 0);
  EXPECT_EQ(db.find("3 M 2:250/1 00000001"), 0);
  // A key that is only a prefix of a held one is not found: the match is on the whole key.
  EXPECT_EQ(db.find("3 M 2:250/1 0000000"), 4);
  // A key one past kDupeKeyMax is answered as not held, the same 4 as any absent key.
  EXPECT_EQ(db.find(std::string(kDupeKeyMax + 1, 'x')), 4);
  // Adding a held key again answers 5, and the count stays at one.
  EXPECT_EQ(db.add("3 M 2:250/1 00000001", 1001), 5);
  // Both an empty key and one over kDupeKeyMax are refused with 29.
  EXPECT_EQ(db.add("", 1001), 29);
  EXPECT_EQ(db.add(std::string(kDupeKeyMax + 1, 'x'), 1001), 29);
  // end_batch writes the adds; one key against a limit of 10 prunes nothing.
  ASSERT_EQ(db.end_batch(10), 0);
  std::vector<dupe_entry> all;
  ASSERT_EQ(db.entries(all), 0);
  ASSERT_EQ(all.size(), 1u);
  // Serials count from 1 in add order; time is the value passed to add.
  EXPECT_EQ(all[0].serial, 1u);
  EXPECT_EQ(all[0].time, 1000u);
  // Kept across opens.
  ASSERT_EQ(db.close(), 0);
  // After close and open, the count and keys come from the file.
  ASSERT_EQ(db.open(path.c_str()), 0);
  EXPECT_EQ(db.count(), 1u);
  EXPECT_EQ(db.find("3 M 2:250/1 00000001"), 0);
}

TEST(DupeBase, KeepsTheNewestUpToTheLimit) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  dupe_base db;
  ASSERT_EQ(db.create(path.c_str()), 0);
  // Added in an order unlike the key order, so the oldest are not the first keys.
  for (int i = 7; i >= 1; --i) {
    // k7 gets serial 1 and k1 serial 7, so the oldest keys sort last by name.
    ASSERT_EQ(db.add(numbered("k", i), 0), 0);
  }
  // Limit 3 with 7 keys: 3/8 is 0, so any surplus prunes, leaving the three newest, k3, k2 and k1,
  // in serial order.
  ASSERT_EQ(db.end_batch(3), 0);
  EXPECT_EQ(db.count(), 3u);
  EXPECT_EQ(keys(db), (std::vector<std::string>{"k3", "k2", "k1"}));
  EXPECT_EQ(db.find("k4"), 4);
  // A lower limit later drops the surplus at the next batch; 0 keeps all.
  ASSERT_EQ(db.add("k8", 0), 0);
  // Four keys against limit 2, whose eighth is 0, drop k3 and k2, keeping k1 and k8.
  ASSERT_EQ(db.end_batch(2), 0);
  EXPECT_EQ(keys(db), (std::vector<std::string>{"k1", "k8"}));
  ASSERT_EQ(db.add("k9", 0), 0);
  // Limit 0 prunes nothing, so k9 joins and all three survive the reopen.
  ASSERT_EQ(db.end_batch(0), 0);
  ASSERT_EQ(db.close(), 0);
  ASSERT_EQ(db.open(path.c_str()), 0);
  EXPECT_EQ(db.count(), 3u);
  EXPECT_EQ(keys(db), (std::vector<std::string>{"k1", "k8", "k9"}));
}

TEST(DupeBase, PrunesOnlyPastAnEighthOverTheLimitThenDownToIt) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  dupe_base db;
  ASSERT_EQ(db.create(path.c_str()), 0);
  for (int i = 100; i < 118; ++i) {
    ASSERT_EQ(db.add(numbered("k", i), 0), 0);
  }
  // 18 keys against 16: the allowance is 16 + 16/8 = 18, which is not exceeded, so all stay.
  ASSERT_EQ(db.end_batch(16), 0);
  EXPECT_EQ(db.count(), 18u);
  ASSERT_EQ(db.add("k118", 0), 0);
  // 19 passes 18, so the base goes down to exactly 16, dropping the three oldest, k100 to k102.
  ASSERT_EQ(db.end_batch(16), 0);
  EXPECT_EQ(db.count(), 16u);
  EXPECT_EQ(db.find("k102"), 4);
  EXPECT_EQ(db.find("k103"), 0);
  EXPECT_EQ(db.find("k118"), 0);
}

TEST(DupeBase, DamagedFilesFailToOpenAndAreReplacedByCreate) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  {
    dupe_base good;
    ASSERT_EQ(good.create(path.c_str()), 0);
    // 200 keys make a file over 4096 bytes, so the half cut below keeps more than 2048 bytes of
    // real data.
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(good.add(numbered("key ", i), 0), 0);
    }
    ASSERT_EQ(good.end_batch(0), 0);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 4096u);
  // Three damages: plain text, the first 100 bytes and the first half; each must fail open, leave
  // the base closed and be replaced whole by create.
  const std::string damaged[] = {"not a database at all\n", whole.substr(0, 100),
                                 whole.substr(0, whole.size() / 2)};
  for (const std::string& bytes : damaged) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    dupe_base db;
    EXPECT_NE(db.open(path.c_str()), 0) << bytes.size();
    EXPECT_FALSE(db.is_open());
    ASSERT_EQ(db.create(path.c_str()), 0);
    EXPECT_EQ(db.count(), 0u);
    EXPECT_EQ(db.add("fresh", 0), 0);
    EXPECT_EQ(db.find("fresh"), 0);
  }
}

// A key as long as a hash key, numbered.
std::string long_key(int n) {
  // The 'f' padding takes every key to 36 characters, the size of a hashed key: a four-character
  // prefix such as '3 H ' plus 32.
  std::string key = numbered("7 H ", n);
  key.resize(36, 'f');
  return key;
}

TEST(DupeBase, HoldsThousandsOfKeysAcrossRecordsAndPrunesInsideARecord) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  {
    dupe_base db;
    ASSERT_EQ(db.create(path.c_str()), 0);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(db.add(long_key(i), 0), 0) << i;
    // 1,000 go, and 1,000 is not a whole number of records.
    ASSERT_EQ(db.end_batch(2000), 0);
    EXPECT_EQ(db.count(), 2000u);
  }
  dupe_base db;
  ASSERT_EQ(db.open(path.c_str()), 0);
  EXPECT_EQ(db.count(), 2000u);
  for (int i : {0, 999}) EXPECT_EQ(db.find(long_key(i)), 4) << i;
  for (int i : {1000, 1001, 2999}) EXPECT_EQ(db.find(long_key(i)), 0) << i;
  std::vector<dupe_entry> all;
  ASSERT_EQ(db.entries(all), 0);
  ASSERT_EQ(all.size(), 2000u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Survivors keep their serials, 1001 upward, in add order.
    ASSERT_EQ(all[i].serial, 1001 + i);
    ASSERT_EQ(all[i].key, long_key(static_cast<int>(1000 + i)));
  }
  // Serials go on after a reopen.
  ASSERT_EQ(db.add("new", 0), 0);
  // The next serial, 3001, carries on from the file rather than restarting.
  ASSERT_EQ(db.end_batch(0), 0);
  ASSERT_EQ(db.entries(all), 0);
  EXPECT_EQ(all.back().serial, 3001u);
}

TEST(DupeBase, AddsKeepMemoryNearTheLimitWithinOneBatch) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  dupe_base db;
  ASSERT_EQ(db.create(path.c_str()), 0);
  // set_limit applies the limit while adding, before any end_batch.
  db.set_limit(200);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(db.add(long_key(i), 0), 0) << i;
  // The limit, its eighth and at most a record of keys not yet written.
  EXPECT_LE(db.count(), 200u + 25u + 4086u / 37u);
  EXPECT_EQ(db.find(long_key(4999)), 0);
  // The oldest key is gone before the batch ends, while the newest is held.
  EXPECT_EQ(db.find(long_key(0)), 4);
  ASSERT_EQ(db.end_batch(200), 0);
  // end_batch(200) trims to exactly the limit: keys 4800 to 4999 stay, 4799 goes.
  EXPECT_EQ(db.count(), 200u);
  EXPECT_EQ(db.find(long_key(4800)), 0);
  EXPECT_EQ(db.find(long_key(4799)), 4);
}

TEST(DupeBase, AFileOfTheOneKeyPerRecordLayoutIsDamaged) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  unsigned char pos[recman::kPositionBlockSize] = {};
  // The file is made straight through btrfile with 108-byte records and one string key of length
  // 100; Btrieve key positions count from 1, so position 9 is rec + 8, where the key is copied.
  ASSERT_EQ(btrfile::create(pos, path.c_str(), 108, 4096, 1,
                            {{9, 100, recman::kKeyExtendedType, recman::kTypeZstring}}),
            0);
  char rec[108] = {};
  ASSERT_EQ(btrfile::open(pos, rec, sizeof rec, path.c_str()), 0);
  rec[0] = 1;
  std::memcpy(rec + 8, "3 M 2:250/1 00000001", 20);
  uint16_t len = sizeof rec;
  char key_buf[recman::kKeyBufferSize] = {};
  ASSERT_EQ(BTRV(recman::kInsert, pos, rec, &len, key_buf, 0), 0);
  ASSERT_EQ(btrfile::close(pos), 0);
  dupe_base db;
  // open answers 28 for this layout and does not stay open.
  EXPECT_EQ(db.open(path.c_str()), 28);
  EXPECT_FALSE(db.is_open());
}

}  // namespace
