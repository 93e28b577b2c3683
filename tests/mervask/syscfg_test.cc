/*
 * Tests how the message-base directory is read from a CVCONFIG.000 record. record_with builds a
 * record of a chosen size with the directory text at byte offset 318. msgbase_dir_of accepts a
 * record only when its length equals sizeof(syscfg), and it returns the directory through
 * make_path, which ends it in a single slash. get_directories reads the file from the current
 * directory and ends through mervask::fatal with code 1 when the size is wrong.
 */
#include "mervask/syscfg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mervask/fatal.h"
#include "tests/support/temp_dir.h"

namespace {

using support::TempDir;

// The rest of the record is zeros, so a directory shorter than 80 bytes is followed by a NUL. A
// longer one is cut to 80 and has none.
std::string record_with(const std::string& dir, std::size_t size = sizeof(syscfg)) {
  std::string bytes(size, '\0');
  bytes.replace(318, std::min<std::size_t>(dir.size(), 80), dir.substr(0, 80));
  return bytes;
}

TEST(Syscfg, MakePath) {
  EXPECT_EQ(make_path(""), "/");
  EXPECT_EQ(make_path("/bbs"), "/bbs/");
  EXPECT_EQ(make_path("/bbs/"), "/bbs/");
}

TEST(Syscfg, VersionIsTheSize) {
  EXPECT_EQ(msgbase_dir_of(record_with("/mb")), "/mb/");
  EXPECT_EQ(msgbase_dir_of(record_with("/mb/")), "/mb/");
  EXPECT_EQ(msgbase_dir_of(record_with("")), "/");
  // Records of any other length, and an empty one, give no directory at all.
  EXPECT_FALSE(msgbase_dir_of(record_with("/mb", 4427)));
  EXPECT_FALSE(msgbase_dir_of(record_with("/mb", 4429)));
  EXPECT_FALSE(msgbase_dir_of(""));
}

TEST(Syscfg, FieldWithoutNulIsReadTo80Characters) {
  // record_with keeps 80 of the 90 characters and leaves no NUL, so the reader stops at the
  // field's 80 bytes and then adds the slash.
  auto dir = msgbase_dir_of(record_with(std::string(90, 'a')));
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, std::string(80, 'a') + "/");
}

TEST(Syscfg, FoundInTheCurrentDirectory) {
  TempDir dir;
  support::write_file(dir / "CVCONFIG.000", record_with("/here"));
  support::ChangeDir cd(dir.path());
  EXPECT_EQ(get_directories(0), "/here/");
}

TEST(Syscfg, WrongVersionIsRefused) {
  TempDir dir;
  support::write_file(dir / "CVCONFIG.000", record_with("/here", 4429));
  support::ChangeDir cd(dir.path());
  // fatal_code runs the lambda and reports the code the fatal path ended with.
  EXPECT_EQ(mervask::fatal_code([] { get_directories(0); }), 1);
}

}  // namespace
