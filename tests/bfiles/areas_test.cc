/*
 * Exercises the area database on a file created fresh for each test: creation prints a loaded
 * line, logs to the host and leaves one local area; areas are added through the global record
 * areas_info, and lookups and walks by area number or echo tag return a status that each call also
 * leaves in dmstatus.
 */
#include "bfiles/areas.h"

#include <cstring>
#include <string>
#include <vector>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "gtest/gtest.h"
#include "tests/bfiles/common.h"

namespace {

class AreasTest : public testing::Test {
 protected:
  FakeHost host_;
  // create_areas prints its loaded message to standard output, so it is captured here for the test
  // that checks it.
  void SetUp() override {
    path_ = t_.path("AREAINFO.CV");
    testing::internal::CaptureStdout();
    ASSERT_EQ(create_areas(path_.c_str()), 0);
    printed_ = testing::internal::GetCapturedStdout();
  }
  // Every test ends by closing the databases, so each SetUp creates its file with nothing left
  // open.
  void TearDown() override { close_databases(); }

  // Adds an area made from a cleared record.
  int16_t add(uint32_t number, const char* name, const char* tag) {
    // Clearing the whole global record keeps fields from an earlier lookup out of the new area.
    std::memset(&areas_info, 0, sizeof areas_info);
    areas_info.area_number = number;
    std::strcpy(areas_info.area_name, name);
    std::strcpy(areas_info.echo_tag, tag);
    areas_info.area_flags = AREA_FLAG_ECHOMAIL;
    return add_areas();
  }

  TempDir t_;
  std::string path_;
  std::string printed_;
};

TEST_F(AreasTest, NewFileHoldsOnlyTheLocalArea) {
  EXPECT_EQ(printed_, "\xFE Local Messages Loaded in Area  1\n");
  ASSERT_FALSE(host_.lines.empty());
  EXPECT_EQ(host_.lines[0], "Area File " + path_ + " created");
  ASSERT_EQ(get_first_areas(), 0);
  EXPECT_EQ(val(areas_info.area_number), 1u);
  EXPECT_STREQ(areas_info.area_name, "Local Messages");
  // The local area's tag is five blanks, which also puts it first in the tag walk below.
  EXPECT_STREQ(areas_info.echo_tag, "     ");
  EXPECT_STREQ(areas_info.area_text, " ");
  EXPECT_EQ(val(areas_info.area_flags), AREA_FLAG_LOCAL);
  EXPECT_EQ(val(areas_info.links[0].zone), 0);
  // Stepping past the only area gives status 9.
  EXPECT_EQ(get_next_areas(1), 9);
  EXPECT_EQ(dmstatus, 9);
}

TEST_F(AreasTest, TagLookupIsExactAndCaseSensitive) {
  ASSERT_EQ(add(2, "Fido Sysops", "SYSOP"), 0);
  struct Case {
    const char* tag;
    int16_t status;
  } cases[] = {{"SYSOP", 0}, {"sysop", 4}, {"SYSOPS", 4}, {"SYS", 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(get_net_areas(c.tag), c.status) << c.tag;
    EXPECT_EQ(dmstatus, c.status);
    if (c.status == 0) {
      EXPECT_EQ(val(areas_info.area_number), 2u);
    }
  }
}

TEST_F(AreasTest, TakenNumberNameOrTagIsRefusedWithFive) {
  ASSERT_EQ(add(2, "Fido Sysops", "SYSOP"), 0);
  // A number, name or tag already in use each gives status 5; an area is accepted only when all
  // three are new.
  EXPECT_EQ(add(3, "Fido Sysops", "NEWTAG"), 5);  // same name, new tag
  EXPECT_EQ(add(3, "Other", "SYSOP"), 5);
  EXPECT_EQ(add(2, "Other", "OTHER"), 5);
  EXPECT_EQ(add(3, "Other", "OTHER"), 0);
}

TEST_F(AreasTest, SetKeyToAreanumberKeepsTheRecordAndAllowsUpdate) {
  ASSERT_EQ(add(2, "B area", "ATAG"), 0);
  ASSERT_EQ(add(3, "A area", "BTAG"), 0);
  ASSERT_EQ(get_net_areas("ATAG"), 0);
  // After a tag lookup, set_key_to_areanumber keeps areas_info on the same record, area 2, so the
  // update and the lookup by number below reach it.
  ASSERT_EQ(set_key_to_areanumber(), 0);
  EXPECT_EQ(val(areas_info.area_number), 2u);
  EXPECT_STREQ(areas_info.echo_tag, "ATAG");
  areas_rec rec = areas_info;
  rec.last_msg = 77;
  rec.links[0] = {2, 5020, 1};
  ASSERT_EQ(update_areas(rec), 0);
  // Reading area 2 again by number shows the update was stored.
  ASSERT_EQ(get_areas(2, 1), 0);
  EXPECT_EQ(val(areas_info.last_msg), 77u);
  EXPECT_EQ(val(areas_info.links[0].net), 5020);
}

TEST_F(AreasTest, WalksByNumberAndByTag) {
  ASSERT_EQ(add(5, "Five", "ZED"), 0);
  ASSERT_EQ(add(3, "Three", "ALPHA"), 0);
  std::vector<uint32_t> by_number;
  for (int16_t st = get_first_areas(); st == 0; st = get_next_areas(areas_info.area_number)) {
    by_number.push_back(areas_info.area_number);
  }
  // Area numbers come back in ascending order whatever order they were added in.
  EXPECT_EQ(by_number, (std::vector<uint32_t>{1, 3, 5}));
  std::vector<std::string> by_tag;
  for (int16_t st = get_first_net_areas(); st == 0; st = get_next_net_areas()) {
    by_tag.push_back(areas_info.echo_tag);
  }
  // The tag walk follows the order of the tags, the local area's blanks first, not the order of
  // the numbers.
  EXPECT_EQ(by_tag, (std::vector<std::string>{"     ", "ALPHA", "ZED"}));
  uint32_t last = 0;
  // get_last_net_areas reports through its pointer the area number of the last tag, ZED, which is
  // 5.
  EXPECT_EQ(get_last_net_areas(&last), 0);
  EXPECT_EQ(last, 5u);
  EXPECT_EQ(get_previous_areas(5), 0);
  EXPECT_EQ(val(areas_info.area_number), 3u);
  // Asking for area 4, which does not exist, gives status 4.
  EXPECT_EQ(get_areas(4, 0), 4);
}

TEST_F(AreasTest, OpenTwiceIsZeroAndCloseClearsTheFlag) {
  EXPECT_TRUE(areas_open);
  // Opening while already open returns 0 without touching the given path.
  EXPECT_EQ(open_areas("/nonexistent/AREAINFO.CV"), 0);
  close_areas();
  EXPECT_FALSE(areas_open);
  // A missing file gives status 12 and leaves the flag clear.
  EXPECT_EQ(open_areas(t_.path("NOPE.CV").c_str()), 12);
  EXPECT_FALSE(areas_open);
}

}  // namespace
