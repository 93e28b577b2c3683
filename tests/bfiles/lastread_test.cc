/*
 * Tests the last-read table, whose records hold two key numbers and one value: insert, lookup by
 * both keys, update, and the record with the highest key pair. SetUp creates and opens the file
 * and checks that the CREATED line, ending in a newline, reached the host log.
 */
#include "bfiles/lastread.h"

#include <string>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "gtest/gtest.h"
#include "tests/bfiles/common.h"

namespace {

class LastReadTest : public testing::Test {
 protected:
  FakeHost host_;
  void SetUp() override {
    path_ = t_.path("LASTREAD.CV");
    ASSERT_EQ(create_last_read(path_.c_str()), 0);
    EXPECT_EQ(host_.lines.at(0), "last_read File: " + path_ + " CREATED \n");
    ASSERT_EQ(open_last_read(path_.c_str()), 0);
  }
  void TearDown() override { close_databases(); }
  TempDir t_;
  std::string path_;
};

TEST_F(LastReadTest, EmptyFile) {
  last_read_info = {1, 2, 3};
  // On an empty file, get_last_last_read returns 9 and zeroes last_read_info rather than keeping
  // the values set above.
  EXPECT_EQ(get_last_last_read(), 9);
  EXPECT_EQ(val(last_read_info.lr_key1), 0u);
  EXPECT_EQ(val(last_read_info.lr_key2), 0u);
  EXPECT_EQ(val(last_read_info.lr_value), 0u);
  EXPECT_EQ(get_last_read(1, 1), 4);
}

TEST_F(LastReadTest, InsertReadUpdateAndHighestPair) {
  ASSERT_EQ(insert_last_read(2, 1, 50), 0);
  ASSERT_EQ(insert_last_read(1, 300, 60), 0);
  ASSERT_EQ(insert_last_read(1, 2, 70), 0);
  EXPECT_EQ(get_last_read(1, 3), 4);
  ASSERT_EQ(get_last_read(1, 300), 0);
  EXPECT_EQ(val(last_read_info.lr_value), 60u);
  ASSERT_EQ(update_last_read(1, 300, 61), 0);
  ASSERT_EQ(get_last_read(1, 300), 0);
  EXPECT_EQ(val(last_read_info.lr_value), 61u);
  ASSERT_EQ(get_last_last_read(), 0);
  // Pairs order by the first key before the second, so (2, 1) is higher than (1, 300).
  EXPECT_EQ(val(last_read_info.lr_key1), 2u);
  EXPECT_EQ(val(last_read_info.lr_value), 50u);
}

}  // namespace
