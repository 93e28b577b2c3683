/*
 * Tests the two DOS path functions against the KELVO_DRIVE_<letter> variables. map_dos_path swaps
 * the drive letter for its variable's directory and backslashes for slashes, without looking at
 * the disk. host_path also finds each part on disk whatever its case.
 */
#include "kelvo/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    // Clears every drive variable from A to Z, so a value in the environment that runs the tests
    // cannot change a mapping.
    for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("KELVO_DRIVE_") + d).c_str());
  }
  // Only KELVO_DRIVE_C is set by these tests, so only it is cleared afterwards.
  void TearDown() override { unsetenv("KELVO_DRIVE_C"); }
  support::TempDir tmp_;
  std::string root_;
};

TEST_F(DosPathTest, MappingWithoutDisk) {
  setenv("KELVO_DRIVE_C", "/srv/bbs/c", 1);
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\FILES\\GAMES\\", "/srv/bbs/c/FILES/GAMES/"},
      {"c:\\FILES\\GAME.ZIP", "/srv/bbs/c/FILES/GAME.ZIP"},
      {"C:\\", "/srv/bbs/c/"},
      {"C:FILES\\", "/srv/bbs/c/FILES/"},
      {"D:\\LISTS\\", "D:/LISTS/"},  // no KELVO_DRIVE_D: as it stands, "/" separators
      {"/home/bbs/files/", "/home/bbs/files/"},
      {"relative\\dir\\", "relative/dir/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(map_dos_path(c.dos), c.host) << c.dos;

  // A trailing slash on the drive directory is not doubled: "/srv/bbs/c/" with "\X" gives
  // "/srv/bbs/c/X".
  setenv("KELVO_DRIVE_C", "/srv/bbs/c/", 1);
  EXPECT_EQ(map_dos_path("C:\\X"), "/srv/bbs/c/X");
  setenv("KELVO_DRIVE_C", "", 1);  // empty counts as unset
  EXPECT_EQ(map_dos_path("C:\\X"), "C:/X");
}

TEST_F(DosPathTest, ResolvedThroughDriveVariableCaseBlind) {
  fs::create_directories(root_ + "/files/Games");
  std::ofstream(root_ + "/files/Games/game.zip") << "zip";
  setenv("KELVO_DRIVE_C", root_.c_str(), 1);

  // Each part matches on disk whatever its case: FILES finds files, GAMES finds Games and GAME.ZIP
  // finds game.zip. A trailing backslash stays a trailing slash.
  EXPECT_EQ(host_path("C:\\FILES\\GAMES\\GAME.ZIP"), root_ + "/files/Games/game.zip");
  EXPECT_EQ(host_path("C:\\FILES\\GAMES\\"), root_ + "/files/Games/");
  EXPECT_EQ(host_path("c:\\files\\games"), root_ + "/files/Games");
  // Nothing on disk matches: the mapped path, so a test for it fails cleanly.
  EXPECT_EQ(host_path("C:\\FILES\\GAMES\\NONE.ZIP"), root_ + "/FILES/GAMES/NONE.ZIP");
}

}  // namespace
