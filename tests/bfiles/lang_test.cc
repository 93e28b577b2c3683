#include "bfiles/lang.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bfiles/btrfile.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/turcbtrv.h"
#include "gtest/gtest.h"
#include "platform/recman/recman.h"
#include "tests/bfiles/common.h"

namespace {

// A cache hit leaves dmstatus alone; a read through the record manager sets it.
constexpr int16_t kUntouched = -77;

class LangTest : public testing::Test {
 protected:
  FakeHost host_;
  void SetUp() override {
    path_ = t_.path("ENGLISH.LNG");
    unsigned char pos[128];
    ASSERT_EQ(btrfile::create(pos, path_.c_str(), sizeof(lang_rec), 1024, 1,
                              {{1, 2, recman::kKeyModifiable | recman::kKeyExtendedType,
                                recman::kTypeUnsignedBinary}}),
              0);
    lang_rec rec{};
    ASSERT_EQ(btrfile::open(pos, &rec, sizeof rec, path_.c_str()), 0);
    for (uint16_t item = 1; item <= 40; ++item) {
      rec = {};
      rec.lang_item = item;
      std::snprintf(rec.lang_text, sizeof rec.lang_text, "item %u", item);
      char key[255] = {};
      uint16_t len = sizeof rec;
      ASSERT_EQ(BTRV(recman::kInsert, pos, &rec, &len, key, 0), 0);
    }
    btrfile::close(pos);
    ASSERT_EQ(open_lang(path_.c_str()), 0);
  }
  void TearDown() override { close_databases(); }

  // Asks for item and tells whether the record manager was reached.
  bool read_from_file(uint16_t item) {
    dmstatus = kUntouched;
    lang_rec* r = language_item(item);
    EXPECT_EQ(val(r->lang_item), item);
    EXPECT_EQ(std::string(r->lang_text), "item " + std::to_string(item));
    return dmstatus != kUntouched;
  }

  TempDir t_;
  std::string path_;
};

TEST_F(LangTest, SecondRequestComesFromTheCache) {
  EXPECT_TRUE(read_from_file(7));
  EXPECT_FALSE(read_from_file(7));
  EXPECT_EQ(lang_knt, 1);
  EXPECT_EQ(lang_indx, 0);
}

TEST_F(LangTest, TwentySixthItemOverwritesSlotZero) {
  for (uint16_t item = 1; item <= 25; ++item) EXPECT_TRUE(read_from_file(item));
  EXPECT_EQ(lang_knt, 25);
  EXPECT_EQ(lang_next_indx, 0);
  EXPECT_TRUE(read_from_file(26));
  EXPECT_EQ(val(langs[0].lang_item), 26);
  EXPECT_EQ(lang_knt, 25);
  EXPECT_TRUE(read_from_file(1));  // gone from the cache
  EXPECT_EQ(lang_indx, 1);
}

TEST_F(LangTest, OldEntriesAreCopiedForward) {
  for (uint16_t item = 1; item <= 20; ++item) read_from_file(item);  // slots 0..19, next 20
  struct Case {
    uint16_t item;
    int answer_slot;  // slot handed out
    int next_after;
  } cases[] = {
      {11, 10, 20},  // 10 behind the turn: kept where it is
      {4, 20, 21},   // 17 behind (> 15): refreshed into slot 20
      {4, 21, 22},   // the old slot 3 is still found first: copied again
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_from_file(c.item)) << c.item;
    EXPECT_EQ(lang_indx, c.answer_slot) << c.item;
    EXPECT_EQ(lang_next_indx, c.next_after) << c.item;
  }
  EXPECT_EQ(val(langs[3].lang_item), 4);  // the old copy stays
  EXPECT_EQ(lang_knt, 22);

  // Full cache, turn at slot 0: slots 0..9 are the next to go.
  for (uint16_t item = 21; item <= 23; ++item) read_from_file(item);  // slots 22..24
  EXPECT_EQ(lang_next_indx, 0);
  EXPECT_EQ(lang_knt, 25);
  EXPECT_FALSE(read_from_file(3));  // slot 2: refreshed into slot 0
  EXPECT_EQ(lang_indx, 0);
  EXPECT_FALSE(read_from_file(23));  // slot 24: far from the turn, kept
  EXPECT_EQ(lang_indx, 24);
}

TEST_F(LangTest, MissingItemReportsAndReturnsTheLastRecordRead) {
  read_from_file(9);
  host_.lines.clear();
  testing::internal::CaptureStdout();
  lang_rec* r = language_item(999);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, &lang_info);
  EXPECT_EQ(val(r->lang_item), 9);
  ASSERT_EQ(host_.lines.size(), 2u);
  EXPECT_EQ(host_.lines[0].rfind("Bad language_index:999: at line ", 0), 0u);
  EXPECT_EQ(host_.lines[1], "==>Key value not found in file.<=");
  EXPECT_NE(out.find("==>Key value not found in file.<="), std::string::npos);
}

TEST_F(LangTest, ReopenEmptiesTheCacheButOpenOnOpenKeepsIt) {
  read_from_file(5);
  EXPECT_EQ(open_lang(path_.c_str()), 0);
  EXPECT_FALSE(read_from_file(5));
  close_lang();
  EXPECT_EQ(lang_knt, 1);  // close keeps the content
  ASSERT_EQ(open_lang(path_.c_str()), 0);
  EXPECT_EQ(lang_knt, 0);
  EXPECT_TRUE(read_from_file(5));
}

TEST(Language, Names) {
  EXPECT_STREQ(get_language(1, 2), "English");
  EXPECT_STREQ(get_language(1, 1), "");
}

}  // namespace
