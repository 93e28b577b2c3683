/*
 * Exercises the file-base index: lookups by name within an area, by number, by name alone and by
 * area, the in-area walk, adding with renumbering, and erasing. Every call works on the shared
 * fbase_info record: add fills it before add_fbase, and every successful lookup overwrites it.
 * SetUp creates and opens the file in a fresh temporary directory, and TearDown closes it through
 * close_databases.
 */
#include "bfiles/fbase.h"

#include <cstring>
#include <string>
#include <vector>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "gtest/gtest.h"
#include "tests/bfiles/common.h"

namespace {

class FbaseTest : public testing::Test {
 protected:
  FakeHost host_;
  void SetUp() override {
    path_ = t_.path("FILEBASE.CV");
    ASSERT_EQ(create_fbase(path_.c_str()), 0);
    ASSERT_EQ(open_fbase(path_.c_str()), 0);
  }
  void TearDown() override { close_databases(); }

  int16_t add(const char* name, const char* ext, uint32_t area, uint32_t number) {
    // Zeroed first so that fields not set here, and the bytes after each name's terminator, hold
    // nothing from the previous record.
    std::memset(&fbase_info, 0, sizeof fbase_info);
    std::strcpy(fbase_info.fbase_name, name);
    std::strcpy(fbase_info.fbase_ext, ext);
    fbase_info.fbase_area = area;
    fbase_info.fbase_number = number;
    return add_fbase();
  }

  TempDir t_;
  std::string path_;
};

TEST_F(FbaseTest, EmptyFilebase) {
  uint32_t last = 1234;
  // An empty file gives end of file (9) both for the last record and for an area walk.
  EXPECT_EQ(get_last_fbase(&last), 9);
  EXPECT_EQ(get_first_fbase_in_area(1), 9);
}

TEST_F(FbaseTest, LookupByNameInArea) {
  ASSERT_EQ(add("README", "TXT", 1, 1), 0);
  ASSERT_EQ(add("README", "", 1, 2), 0);
  ASSERT_EQ(add("GAME", "ZIP", 2, 3), 0);
  ASSERT_EQ(add("ARJ", "EXE", 1, 4), 0);
  struct Case {
    const char* name;
    uint32_t area;
    int16_t status;
    uint32_t number;  // when found
  } cases[] = {
      {"README", 1, 0, 2},  // no dot: only the record without extension
      {"README.TXT", 1, 0, 1},
      {"README.DOC", 1, 9, 0},
      {"GAME.ZIP", 1, 9, 0},  // exists only in area 2
      {"GAME.ZIP", 2, 0, 3},
      {"arj.exe", 1, 9, 0},  // positioned by exact characters: past ARJ
      {"LONGFILENAME.TXT", 1, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_fbase_by_name_in_area(c.name, c.area), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(val(fbase_info.fbase_number), c.number) << c.name;
    }
  }
}

TEST_F(FbaseTest, AddOverFiveTakenNumbers) {
  for (uint32_t n = 10; n < 15; ++n) ASSERT_EQ(add("F", "X", 1, n), 0);
  // Numbers 10 to 14 are all taken, so five tries fail. The add returns 5, leaves the last number
  // tried (14) in fbase_number and sets dmstatus to 5.
  EXPECT_EQ(add("NEW", "X", 1, 10), 5);
  EXPECT_EQ(val(fbase_info.fbase_number), 14u);
  EXPECT_EQ(dmstatus, 5);
  EXPECT_EQ(add("NEW", "X", 1, 11), 0);  // 11..14 taken, 15 free on the fifth try
  EXPECT_EQ(val(fbase_info.fbase_number), 15u);
  uint32_t last = 0;
  // The last record is the one with the highest number in use, 15.
  EXPECT_EQ(get_last_fbase(&last), 0);
  EXPECT_EQ(last, 15u);
}

TEST_F(FbaseTest, AreaWalkAndOtherLookups) {
  ASSERT_EQ(add("B", "ZIP", 2, 1), 0);
  ASSERT_EQ(add("A", "ZIP", 2, 2), 0);
  ASSERT_EQ(add("C", "ZIP", 1, 3), 0);
  ASSERT_EQ(add("D", "ZIP", 3, 4), 0);
  std::vector<std::string> names;
  // The walk returns the area's records sorted by name, not in insertion order, and stops at the
  // first non-zero status.
  for (int16_t st = get_first_fbase_in_area(2); st == 0; st = get_next_fbase_in_area()) {
    names.emplace_back(fbase_info.fbase_name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(get_first_fbase_in_area(4), 9);
  ASSERT_EQ(get_fbase_fnum(3), 0);
  EXPECT_STREQ(fbase_info.fbase_name, "C");
  ASSERT_EQ(get_fbase_fname("D"), 0);
  EXPECT_EQ(val(fbase_info.fbase_area), 3u);
  ASSERT_EQ(get_fbase_anum(2), 0);
  EXPECT_EQ(val(fbase_info.fbase_number), 1u);  // first inserted of the area
  // Erases the record read last, number 1, so a lookup of that number then gives key-not-found
  // (4).
  ASSERT_EQ(erase_fbase(), 0);
  EXPECT_EQ(get_fbase_fnum(1), 4);
}

}  // namespace
