/*
 * Tests the message header file: walks within an area, lookups by message number inside an area,
 * addressee lookups, update and delete, and reading through a position block the caller opened
 * itself. SetUp creates and opens the file and inserts five headers in areas 1 and 3, out of
 * order, so every walk also checks that keys sort by area and then by message number. Each read
 * leaves its record in header_info, which the checks then read back.
 */
#include "bfiles/header.h"

#include <cstring>
#include <string>
#include <vector>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/turcbtrv.h"
#include "gtest/gtest.h"
#include "platform/recman/recman.h"
#include "tests/bfiles/common.h"

namespace {

class HeaderTest : public testing::Test {
 protected:
  FakeHost host_;
  void SetUp() override {
    path_ = t_.path("MSGHDR.CV");
    ASSERT_EQ(create_header(path_.c_str()), 0);
    EXPECT_EQ(host_.lines.at(0), "header File: " + path_ + " CREATED ");
    ASSERT_EQ(open_header(path_.c_str()), 0);
    // Areas 1 and 3 hold messages; 2 has none. Inserted out of order.
    const uint32_t msgs[][2] = {{3, 12}, {1, 10}, {3, 11}, {1, 2}, {1, 5}};
    for (const auto& m : msgs) ASSERT_EQ(insert(m[0], m[1], "SYSOP"), 0);
  }
  void TearDown() override { close_databases(); }

  int16_t insert(uint32_t area, uint32_t msg, const char* to) {
    // Value-initialised, so every field not set here is zero.
    header_rec h{};
    h.area_number = area;
    h.msg_number = msg;
    std::strcpy(h.to_user, to);
    std::strcpy(h.subject, "test");
    return insert_header(h);
  }

  // Message numbers of the area, walked with the in-area operations.
  std::vector<uint32_t> walk(uint32_t area, int16_t* end) {
    std::vector<uint32_t> out;
    int16_t st = get_first_header_in_area(area);
    while (st == 0) {
      out.push_back(header_info.msg_number);
      // Every record the walk returns must belong to the area asked for.
      EXPECT_EQ(val(header_info.area_number), area);
      // The final status is kept so a test can tell end of file (9) from the area boundary (4).
      st = get_next_header_in_area();
    }
    *end = st;
    return out;
  }

  TempDir t_;
  std::string path_;
};

TEST_F(HeaderTest, AreaWalksStopAtTheAreaBoundary) {
  struct Case {
    uint32_t area;
    std::vector<uint32_t> msgs;
    int16_t end;
  } cases[] = {
      {1, {2, 5, 10}, 4},  // the next record is area 3's: 4, not its message
      {2, {}, 9},          // nothing of area 2: 9 from the first step
      {3, {11, 12}, 9},    // last area: end of file
      {4, {}, 9},
  };
  for (const Case& c : cases) {
    int16_t end = 0;
    EXPECT_EQ(walk(c.area, &end), c.msgs) << c.area;
    EXPECT_EQ(end, c.end) << c.area;
  }
  // The boundary statuses are the layer's own: the record manager succeeded.
  EXPECT_EQ(get_first_header_in_area(2), 9);
  // dmstatus stays 0 because the 9 came from the layer's own area check, not from a failed read.
  EXPECT_EQ(dmstatus, 0);
}

TEST_F(HeaderTest, AfterNumberInArea) {
  // After message 2 in area 1 comes 5. After 10, the next record belongs to area 3, giving 4.
  // Message 12 is the last record in the file, so the call after it gives 9.
  ASSERT_EQ(get_header_after_num_in_area(1, 2), 0);
  EXPECT_EQ(val(header_info.msg_number), 5u);
  EXPECT_EQ(get_header_after_num_in_area(1, 10), 4);
  EXPECT_EQ(get_header_after_num_in_area(3, 12), 9);
  EXPECT_EQ(get_header_num_in_area(3, 11), 0);
  // Message 10 exists only in area 1, so it is not found in area 3.
  EXPECT_EQ(get_header_num_in_area(3, 10), 4);
}

TEST_F(HeaderTest, TakenMessageNumberIsFive) {
  // Message numbers are unique across areas: 5 is already used in area 1, so inserting it in area
  // 2 fails with 5.
  EXPECT_EQ(insert(2, 5, "ANYONE"), 5);
  EXPECT_EQ(dmstatus, 5);
}

TEST_F(HeaderTest, NameLookupIsExact) {
  ASSERT_EQ(insert(1, 20, "JOHN DOE"), 0);
  ASSERT_EQ(insert(3, 21, "JOHN DOE"), 0);
  // Addressee keys match exactly, case included.
  EXPECT_EQ(get_first_header_name("John Doe"), 4);
  ASSERT_EQ(get_first_header_name("JOHN DOE"), 0);
  EXPECT_EQ(val(header_info.msg_number), 20u);
  ASSERT_EQ(get_next_header_name("JOHN DOE"), 0);
  EXPECT_EQ(val(header_info.msg_number), 21u);
  EXPECT_EQ(get_next_header_name("JOHN DOE"), 9);  // "SYSOP" follows
}

TEST_F(HeaderTest, GetHeaderUpdateAndDelete) {
  ASSERT_EQ(get_header(11, 1), 0);
  header_rec h = header_info;
  h.msg_attr = 0x08;
  // Writes the modified copy over the stored header, and the read that follows confirms the new
  // attribute.
  ASSERT_EQ(update_header(h), 0);
  ASSERT_EQ(get_header(11, 0), 0);
  EXPECT_EQ(val(header_info.msg_attr), 0x08);
  ASSERT_EQ(get_header_num_in_area(1, 5), 0);
  // Deletes the header just positioned on, message 5, so message 2 is still the first record.
  ASSERT_EQ(delete_current_header_in_area(), 0);
  EXPECT_EQ(get_header(5, 0), 4);
  ASSERT_EQ(get_first_header(), 0);
  EXPECT_EQ(val(header_info.msg_number), 2u);
}

TEST_F(HeaderTest, CallersOwnPositionBlockMovesIndependently) {
  unsigned char mine[128] = {};
  char key[255] = {};
  std::strcpy(key, path_.c_str());
  char data[242] = {};
  uint16_t len = 0;
  // A second open of the same file with the caller's own 128-byte position block, whose cursor
  // moves separately from header_pos.
  ASSERT_EQ(BTRV(recman::kOpen, mine, data, &len, key, ACCESS_MODE), 0);

  ASSERT_EQ(get_header(10, 0), 0);  // the layer's own position: message 10
  uint32_t pos10 = 0;
  // Takes the position of message 10 from the layer's block, to place the caller's block on the
  // same record.
  ASSERT_EQ(get_header_position(header_pos, &pos10), 0);

  ASSERT_EQ(set_header_pos(mine, pos10), 0);
  EXPECT_EQ(val(header_info.msg_number), 10u);
  ASSERT_EQ(get_next_header(mine, key), 0);
  EXPECT_EQ(val(header_info.msg_number), 11u);
  ASSERT_EQ(get_prior_header(mine, key), 0);
  // From 11, two steps back land on 5, because 10 lies between them.
  ASSERT_EQ(get_prior_header(mine, key), 0);
  EXPECT_EQ(val(header_info.msg_number), 5u);

  // The layer's own open still stands on message 10.
  ASSERT_EQ(get_next_header(header_pos, header_keys), 0);
  EXPECT_EQ(val(header_info.msg_number), 11u);
  len = 0;
  // Closes only the caller's open; the layer's own open is closed in TearDown.
  BTRV(recman::kClose, mine, data, &len, key, 0);
}

}  // namespace
