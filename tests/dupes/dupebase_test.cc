// DUPES.CV: lookups, the oldest-first limit, a damaged file.
#include "bfiles/dupebase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "tests/support/temp_dir.h"

namespace {

// "prefix" followed by n, built by appending (g++ 12 misreads the + form at -O2).
std::string numbered(const char* prefix, int n) {
  std::string key = prefix;
  key += std::to_string(n);
  return key;
}

dupe_rec rec_of(const std::string& key) {
  dupe_rec r{};
  base::copy_fixed(r.dp_key, sizeof r.dp_key, key);
  return r;
}

std::vector<std::string> keys(dupe_base& db) {
  std::vector<std::string> out;
  dupe_rec r{};
  for (int16_t st = db.first(r); st == 0; st = db.next(r)) out.push_back(r.dp_key);
  return out;
}

TEST(DupeBase, FindsWhatWasAddedAndRefusesItTwice) {
  support::TempDir t;
  const std::string path = t.path("DUPES.CV");
  dupe_base db;
  EXPECT_EQ(db.open(path.c_str()), 12);
  ASSERT_EQ(db.create(path.c_str()), 0);
  EXPECT_EQ(db.find("3 M 2:250/1 00000001"), 4);
  dupe_rec r = rec_of("3 M 2:250/1 00000001");
  ASSERT_EQ(db.add(r), 0);
  EXPECT_EQ(r.dp_serial, 1u);
  EXPECT_EQ(db.find("3 M 2:250/1 00000001"), 0);
  EXPECT_EQ(db.find("3 M 2:250/1 0000000"), 4);
  EXPECT_EQ(db.find(std::string(kDupeKeyMax + 1, 'x')), 4);
  dupe_rec again = rec_of("3 M 2:250/1 00000001");
  EXPECT_EQ(db.add(again), 5);
  ASSERT_EQ(db.end_batch(10), 0);
  // Kept across opens.
  ASSERT_EQ(db.close(), 0);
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
    dupe_rec r = rec_of(numbered("k", i));
    ASSERT_EQ(db.add(r), 0);
  }
  ASSERT_EQ(db.end_batch(3), 0);
  EXPECT_EQ(db.count(), 3u);
  EXPECT_EQ(keys(db), (std::vector<std::string>{"k1", "k2", "k3"}));
  EXPECT_EQ(db.find("k4"), 4);
  // A lower limit later drops the surplus at the next batch; 0 keeps all.
  dupe_rec r = rec_of("k8");
  ASSERT_EQ(db.add(r), 0);
  ASSERT_EQ(db.end_batch(2), 0);
  EXPECT_EQ(keys(db), (std::vector<std::string>{"k1", "k8"}));
  r = rec_of("k9");
  ASSERT_EQ(db.add(r), 0);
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
    dupe_rec r = rec_of(numbered("k", i));
    ASSERT_EQ(db.add(r), 0);
  }
  ASSERT_EQ(db.end_batch(16), 0);
  EXPECT_EQ(db.count(), 18u);
  dupe_rec r = rec_of("k118");
  ASSERT_EQ(db.add(r), 0);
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
    for (int i = 0; i < 200; ++i) {
      dupe_rec r = rec_of(numbered("key ", i));
      ASSERT_EQ(good.add(r), 0);
    }
    ASSERT_EQ(good.end_batch(0), 0);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 4096u);
  const std::string damaged[] = {"not a database at all\n", whole.substr(0, 100),
                                 whole.substr(0, whole.size() / 2)};
  for (const std::string& bytes : damaged) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    dupe_base db;
    EXPECT_NE(db.open(path.c_str()), 0) << bytes.size();
    EXPECT_FALSE(db.is_open());
    ASSERT_EQ(db.create(path.c_str()), 0);
    EXPECT_EQ(db.count(), 0u);
    dupe_rec r = rec_of("fresh");
    EXPECT_EQ(db.add(r), 0);
    EXPECT_EQ(db.find("fresh"), 0);
  }
}

}  // namespace
