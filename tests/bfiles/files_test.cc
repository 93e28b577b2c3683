/*
 * Tests the files-area table: creating it, which also opens it and stores a seed record for area
 * 1, lookups by number and by name, uniqueness, and the path rewriting applied on every read.
 * SetUp captures stdout around create_files because creation announces the seed record. add zeroes
 * files_info, fills in the number, name and directory, and inserts the record.
 */
#include "bfiles/files.h"

#include <cstring>
#include <string>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "gtest/gtest.h"
#include "tests/bfiles/common.h"

namespace {

class FilesTest : public testing::Test {
 protected:
  FakeHost host_;
  void SetUp() override {
    path_ = t_.path("FILES.CV");
    testing::internal::CaptureStdout();
    ASSERT_EQ(create_files(path_.c_str()), 0);
    printed_ = testing::internal::GetCapturedStdout();
  }
  void TearDown() override { close_databases(); }

  int16_t add(uint32_t number, const char* name, const char* dir) {
    std::memset(&files_info, 0, sizeof files_info);
    files_info.files_number = number;
    std::strcpy(files_info.files_name, name);
    std::strcpy(files_info.files_path, dir);
    return insert_files();
  }

  TempDir t_;
  std::string path_;
  std::string printed_;
};

TEST_F(FilesTest, NewFileHoldsTheSeedRecordAndStaysOpen) {
  EXPECT_TRUE(files_open);
  // Creation prints the seed record's announcement and writes the CREATED line to the host log.
  EXPECT_EQ(printed_, "\xFE NEWUPLOADS Loaded in File Area 1\n");
  EXPECT_EQ(host_.lines.at(0), "files File: " + path_ + " CREATED ");
  ASSERT_EQ(get_first_files_fnum(), 0);
  EXPECT_EQ(val(files_info.files_number), 1u);
  EXPECT_STREQ(files_info.files_name, "NEWUPLOADS");
  // Stored as "C:\"; the host's fix_path adds its own separator on the way out.
  EXPECT_STREQ(files_info.files_path, "C:\\/");
  // The seed is the only record, so the next read reaches end of file (9).
  EXPECT_EQ(get_next_files_fnum(), 9);
}

TEST_F(FilesTest, EveryReadPassesThroughFixpath) {
  ASSERT_EQ(add(2, "Games", "/srv/files/games"), 0);
  ASSERT_EQ(add(3, "Utils", "/srv/files/utils/"), 0);
  struct Case {
    int16_t (*read)();
    const char* path;
  } cases[] = {
      {[] { return get_files_num(2); }, "/srv/files/games/"},
      {[] { return get_files_name("Games"); }, "/srv/files/games/"},
      {[] { return get_last_files_fnum(); }, "/srv/files/utils/"},
  };
  for (const Case& c : cases) {
    // Every kind of read must leave dmstatus 0. It must return the directory with a slash added
    // only where none was stored, as the test host's fixpath does.
    ASSERT_EQ(c.read(), 0);
    EXPECT_EQ(dmstatus, 0);
    EXPECT_STREQ(files_info.files_path, c.path);
  }
}

TEST_F(FilesTest, NamesAreCaseSensitiveAndUniqueDirectoriesMayRepeat) {
  ASSERT_EQ(add(2, "Games", "/srv/x/"), 0);
  // Names are matched with case: "GAMES" does not find "Games" (4).
  EXPECT_EQ(get_files_name("GAMES"), 4);
  // A duplicate name is refused with 5, while a duplicate directory is accepted.
  EXPECT_EQ(add(3, "Games", "/srv/y/"), 5);
  EXPECT_EQ(add(3, "More games", "/srv/x/"), 0);  // a shared directory
  EXPECT_EQ(add(3, "Third", "/srv/z/"), 5);       // number taken
}

}  // namespace
