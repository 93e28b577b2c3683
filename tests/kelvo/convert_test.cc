/*
 * Tests kelvo's conversion of a FILES.RA area file into the FILES.CV area database and the
 * FILEBASE.CV file database. Each test runs in a fresh temporary directory, with PATH pointing
 * nowhere, the RA, RATEMP and drive variables unset, and the bfiles host set. convert() opens the
 * databases, adds areas numbered after the highest existing one, and imports each area's file
 * list, capturing the console. Answers to the duplicate question are queued keys, and TearDown
 * fails if one is left unread. Runs that end the process are death tests whose child calls
 * as_program first.
 */
#include "kelvo/convert.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "bfiles/turcbtrv.h"
#include "kelvo/host.h"
#include "kelvo/session.h"
#include "kelvo_fixture.h"
#include "platform/recman/recman.h"
#include "platform/screen/keys.h"

namespace fs = std::filesystem;

namespace {

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search restarts one character after each match, so overlapping matches are counted too.
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// In a death test's child: the console on standard error, where the test
// reads it, and the exit routine main registers, which closes the files.
void as_program() {
  // EXPECT_EXIT matches the child's standard error, so standard output is sent there.
  dup2(2, 1);
  std::atexit(return_screen);
  bfiles::set_host(&kelvo_host());
}

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bfiles::set_host(&kelvo_host());
    kelvo_pacing = false;
    screen::clear_key_queue();
    const char* path = getenv("PATH");
    old_path_ = path ? path : "";
    // No program can be found through PATH during a test. The old value is kept and restored in
    // TearDown.
    setenv("PATH", "/nonexistent-kelvo-path", 1);
    // locate_files_ra and the drive mapping then see only what each test sets.
    for (const char* v : {"RA", "RATEMP", "KELVO_DRIVE_C", "KELVO_DRIVE_D"}) unsetenv(v);
    // The tests use relative names such as FILES.CV inside this directory, and here() gives full
    // paths within it.
    dir_.emplace();
  }
  void TearDown() override {
    bfiles::set_host(nullptr);
    dir_.reset();
    setenv("PATH", old_path_.c_str(), 1);
    EXPECT_FALSE(screen::key_queued()) << "a queued answer was not asked for";
    screen::clear_key_queue();
  }
  std::string here(const std::string& rel) const { return dir_->path() + "/" + rel; }

  // Both passes as ra_convert_areas runs them, without the closing key wait
  // and exit. Returns the console output.
  std::string convert(const std::string& cd_rom_dir = "") {
    testing::internal::CaptureStdout();
    open_file_databases();
    // New areas are numbered after this one.
    uint32_t start = highest_file_area();
    std::optional<std::string> ra_path = locate_files_ra();
    // Without FILES.RA both passes are skipped, but the databases are still opened and closed. The
    // check at the end reports the missing file.
    if (ra_path) {
      std::FILE* ra = std::fopen(ra_path->c_str(), "rb");
      if (ra) {
        std::vector<uint32_t> areas = convert_areas(ra, start);
        import_file_lists(ra, areas, cd_rom_dir);
        std::fclose(ra);
      }
    }
    // Both databases are closed so that a later convert or read_files_cv sees what was written.
    close_files();
    close_fbase();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ra_path) << out;
    return out;
  }

  std::string old_path_;
  std::optional<temp_cwd> dir_;
};

TEST_F(ConvertTest, FirstRunCreatesBothFilesAndNumbersAfterTheSeed) {
  // The first run seeds NEWUPLOADS as area 1, so Games becomes area 2. v124 is also stored as
  // v210, b126 is copied as given, and v296 and b298 come out as 64000 and all ones here.
  write_files_ra("FILES.RA", {{"Games", "C:\\FILES\\GAMES\\", 0x1234, {1, 2, 3, 4}}});
  std::string out = convert();
  EXPECT_NE(out.find("File database created (File area information): FILES.CV\n"),
            std::string::npos);
  EXPECT_NE(out.find("Filebase database created: FILEBASE.CV\n"), std::string::npos);
  EXPECT_NE(out.find("Creating Area #2 Games\n"), std::string::npos);

  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].number, 1u);
  EXPECT_EQ(areas[0].name, "NEWUPLOADS");
  const cv_area& g = areas[1];
  EXPECT_EQ(g.number, 2u);
  EXPECT_EQ(g.name, "Games");
  EXPECT_EQ(g.path, "C:\\FILES\\GAMES\\");
  EXPECT_EQ(g.v124, 0x1234);
  EXPECT_EQ(g.v210, 0x1234);
  EXPECT_EQ(g.v296, 64000);
  EXPECT_EQ(g.b126, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(g.b298, (std::array<uint8_t, 4>{1, 1, 1, 1}));
  EXPECT_TRUE(fs::exists("FILEBASE.CV"));
}

TEST_F(ConvertTest, EmptyNamesUseNoNumberAndNamesAreTrimmed) {
  // Empty or blank-only names make no area and use no number. The rest are trimmed of spaces and
  // tabs, so five records give the seed plus two areas.
  write_files_ra("FILES.RA", {{"", "C:\\A\\"},
                              {" \t  ", "C:\\B\\"},
                              {"  Games \t", "games/"},
                              {"", "C:\\C\\"},
                              {"Tools", "tools/"}});
  write_text(here("games/FILES.BBS"), "G.ZIP Game\n");
  write_text(here("games/G.ZIP"), "g");
  write_text(here("tools/FILES.BBS"), "T.ZIP Tool\n");
  write_text(here("tools/T.ZIP"), "t");
  convert();
  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[1].number, 2u);
  EXPECT_EQ(areas[1].name, "Games");
  EXPECT_EQ(areas[2].number, 3u);
  EXPECT_EQ(areas[2].name, "Tools");
  // The second pass passes over the same records and keeps the numbers.
  auto files = read_filebase_cv();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "G");
  EXPECT_EQ(files[0].area, 2u);
  EXPECT_EQ(files[1].name, "T");
  EXPECT_EQ(files[1].area, 3u);
}

TEST_F(ConvertTest, SecondRunAnsweringAddAllAppendsOne) {
  // After the first run the seed and three areas exist, so the repeats start at 5. The first
  // duplicate prints its number and asks once. Answering 'a' adds every repeat with (1) appended,
  // keeping the number already printed.
  write_files_ra("FILES.RA", {{"Games", "g/"}, {"Tools", "t/"}, {"Text", "x/"}});
  convert();
  screen::queue_key('a');
  std::string out = convert();
  EXPECT_EQ(count(out, "Enter:  Y-Add  N-skip  A-add all  S-skip all dups \n"), 1);
  EXPECT_NE(out.find("A Duplicate Error has Occured. Area #5     \n"), std::string::npos);
  EXPECT_NE(out.find("Creating Area #5 Games\nA Duplicate"), std::string::npos);
  EXPECT_NE(out.find("Creating Area #5 Games(1)\n"), std::string::npos);
  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 7u);
  EXPECT_EQ(areas[4].name, "Games(1)");
  EXPECT_EQ(areas[5].name, "Tools(1)");
  EXPECT_EQ(areas[6].name, "Text(1)");
  EXPECT_EQ(areas[6].number, 7u);
}

// The lower-case names are found and used, so no upper-case databases appear and nothing is
// reported as created.
TEST_F(ConvertTest, SecondRunFindsTheDatabasesWhateverTheCaseOfTheirNames) {
  write_files_ra("FILES.RA", {{"Games", "g/"}});
  convert();
  fs::rename("FILES.CV", "files.cv");
  fs::rename("FILEBASE.CV", "filebase.cv");
  write_files_ra("FILES.RA", {{"Tools", "t/"}});
  std::string out = convert();
  EXPECT_EQ(out.find("database created"), std::string::npos) << out;
  EXPECT_NE(out.find("Creating Area #3 Tools\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("FILES.CV"));
  EXPECT_FALSE(fs::exists("FILEBASE.CV"));
  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[2].name, "Tools");
}

TEST_F(ConvertTest, SecondRunAnsweringSkipAllSkipsEveryArea) {
  // One question. 's' skips both duplicates, and the count stays at the seed plus two.
  write_files_ra("FILES.RA", {{"Games", "g/"}, {"Tools", "t/"}});
  convert();
  screen::queue_key('s');
  std::string out = convert();
  EXPECT_EQ(count(out, "Enter:"), 1);
  EXPECT_EQ(count(out, "Record skipped at User request\n\n"), 2);
  EXPECT_EQ(read_files_cv().size(), 3u);
}

TEST_F(ConvertTest, NameTakenPlainAndWithOneGetsTwoAskingOnce) {
  // Games and Games(1) both exist, so two duplicate errors come from one question, and 'y' adds
  // Games(2) as number 4.
  write_files_ra("FILES.RA", {{"Games", "g/"}});
  convert();
  screen::queue_key('a');
  convert();  // Games(1)
  screen::queue_key('y');
  std::string out = convert();
  EXPECT_EQ(count(out, "Enter:"), 1);
  EXPECT_EQ(count(out, "A Duplicate Error has Occured."), 2);
  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 4u);
  EXPECT_EQ(areas[3].name, "Games(2)");
  EXPECT_EQ(areas[3].number, 4u);
}

TEST_F(ConvertTest, AnswerNSkipsOnlyThatAreaAndItsListIsNotImported) {
  // 'n' skips Games only. Tools takes number 3, and the second pass imports only its list, not
  // that of the skipped area.
  write_files_ra("FILES.RA", {{"Games", "g/"}});
  convert();
  write_files_ra("FILES.RA", {{"Games", "g/"}, {"Tools", "t/"}});
  write_text(here("g/FILES.BBS"), "G.ZIP Game\n");
  write_text(here("g/G.ZIP"), "g");
  write_text(here("t/FILES.BBS"), "T.ZIP Tool\n");
  write_text(here("t/T.ZIP"), "t");
  screen::queue_key('n');
  std::string out = convert();
  EXPECT_NE(out.find("Record skipped at User request"), std::string::npos);
  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[2].name, "Tools");
  EXPECT_EQ(areas[2].number, 3u);
  auto files = read_filebase_cv();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "T");
  EXPECT_EQ(files[0].area, 3u);
}

TEST_F(ConvertTest, ShortTailOfFilesRaIsIgnored) {
  // Two records fill 252 bytes. A 48-byte tail, shorter than one record, adds no area.
  for (std::size_t extra : {0u, 48u}) {
    fs::remove("FILES.CV");
    fs::remove("FILEBASE.CV");
    write_files_ra("FILES.RA", {{"One", "a/"}, {"Two", "b/"}}, extra);
    ASSERT_EQ(fs::file_size("FILES.RA"), 252u + extra);
    convert();
    EXPECT_EQ(read_files_cv().size(), 3u) << extra;
  }
}

TEST_F(ConvertTest, EmptyFilesCvIsSeededFirst) {
  write_files_ra("FILES.RA", {{"Games", "g/"}});
  testing::internal::CaptureStdout();
  // Makes both databases and then deletes the seed record, leaving FILES.CV empty.
  ASSERT_EQ(create_files("FILES.CV"), 0);
  ASSERT_EQ(create_fbase("FILEBASE.CV"), 0);
  uint16_t len = sizeof files_info;
  ASSERT_EQ(BTRV(recman::kGetFirst, files_pos, &files_info, &len, files_keys, 0), 0);
  len = sizeof files_info;
  ASSERT_EQ(BTRV(recman::kDelete, files_pos, &files_info, &len, files_keys, 0), 0);
  close_files();
  // The captured creation output is discarded.
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(read_files_cv().empty());

  convert();
  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].name, "NEWUPLOADS");
  EXPECT_EQ(areas[1].number, 2u);
}

TEST_F(ConvertTest, LocatesFilesRaThroughRaAndRatemp) {
  // Lookup order: FILES.RA in the current directory first, then the $RA directory if it is
  // non-empty, else $RATEMP. The name is matched regardless of case, as files.ra shows.
  write_text(here("ratemp/FILES.RA"), "");
  write_text(here("ra/OTHER"), "");
  EXPECT_FALSE(locate_files_ra());
  setenv("RATEMP", here("ratemp").c_str(), 1);
  EXPECT_EQ(locate_files_ra(), here("ratemp/FILES.RA"));
  setenv("RA", "", 1);  // empty counts as unset
  EXPECT_EQ(locate_files_ra(), here("ratemp/FILES.RA"));
  setenv("RA", here("ra").c_str(), 1);  // set: RATEMP is not tried
  EXPECT_FALSE(locate_files_ra());
  write_text(here("ra/files.ra"), "");
  EXPECT_EQ(locate_files_ra(), here("ra/files.ra"));
  write_text(here("FILES.RA"), "");  // the current directory comes first
  EXPECT_EQ(locate_files_ra(), "FILES.RA");
}

TEST_F(ConvertTest, RaWithoutFilesRaEndsWithCodeFour) {
  // RA is set but holds no FILES.RA. The run ends with code 4 even though RATEMP has one. The two
  // runs check two parts of the same output.
  write_text(here("ra/OTHER"), "");
  write_text(here("ratemp/FILES.RA"), "");
  setenv("RA", here("ra").c_str(), 1);
  setenv("RATEMP", here("ratemp").c_str(), 1);
  EXPECT_EXIT(
      {
        as_program();
        screen::queue_key(' ');
        ra_convert_areas("");
      },
      ::testing::ExitedWithCode(4), "Unable to locate FILES.RA");
  EXPECT_EXIT(
      {
        as_program();
        screen::queue_key(' ');
        ra_convert_areas("");
      },
      ::testing::ExitedWithCode(4), "     Press any key to ABORT");
  // Nothing to convert: no empty data files are left behind.
  EXPECT_FALSE(fs::exists(here("FILES.CV")));
  EXPECT_FALSE(fs::exists(here("FILEBASE.CV")));
}

TEST_F(ConvertTest, EscapeAtTheDuplicateQuestionEndsWithCodeZero) {
  // The child's convert() makes Games exist, so the real run meets it as a duplicate. Escape adds
  // nothing, and the parent sees the seed and Games.
  write_files_ra("FILES.RA", {{"Games", "g/"}});
  // The record manager is first used in the child: a parent's engine would
  // stay behind in it unreachable.
  EXPECT_EXIT(
      {
        convert();
        as_program();
        screen::queue_key(screen::kKeyEscape);
        ra_convert_areas("");
      },
      ::testing::ExitedWithCode(0), "Enter:  Y-Add");
  EXPECT_EQ(read_files_cv().size(), 2u);
}

TEST_F(ConvertTest, WholeRunEndsWithProcessingCompleteAndCodeZero) {
  // The queued space answers the closing key wait.
  write_files_ra("FILES.RA", {{"Games", "g/"}});
  EXPECT_EXIT(
      {
        as_program();
        screen::queue_key(' ');
        ra_convert_areas("");
      },
      ::testing::ExitedWithCode(0), "Processing complete");
}

TEST_F(ConvertTest, MissingFilebaseIsFatal) {
  // The child's convert() leaves FILES.CV in place. Without FILEBASE.CV the run stops with code 4.
  write_files_ra("FILES.RA", {{"Games", "g/"}});
  EXPECT_EXIT(
      {
        convert();
        fs::remove("FILEBASE.CV");
        as_program();
        screen::queue_key(' ');
        ra_convert_areas("");
      },
      ::testing::ExitedWithCode(4),
      // The source file by its name alone, not where it was built.
      "Open FILEBASE database: at line [0-9]+ in file  convert\\.cc   \\(12\\)");
}

// ---- second pass ---------------------------------------------------------------

TEST_F(ConvertTest, ListLinesGiveFilebaseRecords) {
  // The dashed header is ignored, and lines starting with spaces or " |" are continuations kept
  // out of the description. NOTHERE.ZIP is listed but absent, so it is skipped without a message.
  // The name splits at the point with the extension cut to three characters (HTML gives HTM). The
  // date is stored as MM-DD-YYYY. Seconds are kept at two-second steps, so 33 becomes 32.
  write_files_ra("FILES.RA", {{" Games ", "games/"}});
  write_text(here("games/FILES.BBS"),
             "-------- GAMES --------\r\n"
             "GAME.ZIP   A fine game\r\n"
             "          continued description\r\n"
             " | more continuation\r\n"
             "PAGE.HTML\r\n"
             "NOTHERE.ZIP is listed but absent\r\n"
             "README");
  write_text(here("games/GAME.ZIP"), "0123456789");
  write_text(here("games/PAGE.HTML"), "<html>");
  write_text(here("games/README"), "read me");
  set_mtime(here("games/GAME.ZIP"), 1992, 1, 7, 14, 22, 33);
  std::string out = convert();
  EXPECT_NE(out.find("Area:(2)  Games  File: GAME.ZIP added\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("NOTHERE"), std::string::npos);

  auto files = read_filebase_cv();
  ASSERT_EQ(files.size(), 3u);
  const cv_file& g = files[0];
  EXPECT_EQ(g.name, "GAME");
  EXPECT_EQ(g.ext, "ZIP");
  EXPECT_EQ(g.area, 2u);
  EXPECT_EQ(g.number, 1u);
  EXPECT_EQ(g.desc, "A fine game");
  EXPECT_EQ(g.date, "01-07-1992");
  EXPECT_EQ(g.date2, "01-07-1992");
  EXPECT_EQ(g.time, "14:22:32");
  EXPECT_EQ(g.size, 10u);
  EXPECT_EQ(g.program, "Corvane-Vyk v1.00");
  EXPECT_EQ(g.extdesc,
            "This file was added to the Corvane Filebase via Corvane-Vyk v1.00 from "
            "RemoteAccess. There is no additional description beyond the single line entry.");
  EXPECT_EQ(files[1].name, "PAGE");
  EXPECT_EQ(files[1].ext, "HTM");
  EXPECT_EQ(files[1].desc, "");
  EXPECT_EQ(files[1].number, 2u);
  EXPECT_EQ(files[2].name, "README");
  EXPECT_EQ(files[2].ext, "");
  EXPECT_EQ(files[2].number, 3u);
}

TEST_F(ConvertTest, NumberingGoesOnAfterTheHighestFileNumber) {
  // The two new files are expected as 121 and 122, after the highest file number in FILEBASE.CV.
  write_files_ra("FILES.RA", {{"Games", "games/"}});
  write_text(here("games/FILES.BBS"), "A.ZIP a\nB.ZIP b\n");
  write_text(here("games/A.ZIP"), "a");
  write_text(here("games/B.ZIP"), "b");
  testing::internal::CaptureStdout();
  ASSERT_EQ(create_files("FILES.CV"), 0);
  close_files();
  ASSERT_EQ(create_fbase("FILEBASE.CV"), 0);
  ASSERT_EQ(open_fbase("FILEBASE.CV"), 0);
  // The record is zeroed first, so no field holds leftover data.
  std::memset(&fbase_info, 0, sizeof fbase_info);
  std::strcpy(fbase_info.fbase_name, "OLD");
  fbase_info.fbase_area = 1;
  fbase_info.fbase_number = 120;
  ASSERT_EQ(add_fbase(), 0);
  close_fbase();
  testing::internal::GetCapturedStdout();

  convert();
  auto files = read_filebase_cv();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].name, "A");
  EXPECT_EQ(files[1].number, 121u);
  EXPECT_EQ(files[2].number, 122u);
}

TEST_F(ConvertTest, CdRomListIsReadAndFilesComeFromTheAreaDirectory) {
  // With a list directory given, each record's list is FILES.n, where n is its position in
  // FILES.RA: Disc, the third record, reads FILES.3. The files still come from the area's own
  // directory, so the copy in lists/ and the area's FILES.BBS are ignored. Messages and records
  // use the FILES.CV number, so Two is area 3 and Disc is area 4.
  write_files_ra("FILES.RA", {{"One", "one/"}, {"Two", "two/"}, {"Disc", "cd/area3/"}});
  write_text(here("lists/FILES.3"), "DISC.ZIP From the disc\n");
  write_text(here("cd/area3/FILES.BBS"), "OTHER.ZIP Not this list\n");
  write_text(here("cd/area3/DISC.ZIP"), "disc");
  write_text(here("cd/area3/OTHER.ZIP"), "other");
  write_text(here("lists/DISC.ZIP"), "wrong place");
  write_text(here("one/FILES.BBS"), "ONE.ZIP one\n");
  write_text(here("one/ONE.ZIP"), "1");
  std::string out = convert(here("lists"));
  // Areas without a FILES.n fall back to their own FILES.BBS.
  EXPECT_NE(out.find("Missing FILES.BBS for  Area: 3 Name: Two\n"), std::string::npos) << out;
  auto files = read_filebase_cv();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "ONE");
  EXPECT_EQ(files[0].area, 2u);
  EXPECT_EQ(files[1].name, "DISC");
  EXPECT_EQ(files[1].area, 4u);
  EXPECT_EQ(files[1].desc, "From the disc");
  EXPECT_EQ(files[1].size, 4u);
}

TEST_F(ConvertTest, DosPathsResolveThroughDriveVariableCaseBlind) {
  // KELVO_DRIVE_C stands for C:, and the path parts are matched regardless of case. LONGNAME1, at
  // nine characters, is not added. The stored path gains a trailing backslash.
  write_files_ra("FILES.RA", {{"Games", "C:\\FILES\\GAMES"}});
  write_text(here("cdrive/files/Games/files.bbs"), "GAME.ZIP A fine game\nLONGNAME1.ZIP x\n");
  write_text(here("cdrive/files/Games/game.zip"), "zip!");
  write_text(here("cdrive/files/Games/LONGNAME1.ZIP"), "x");
  setenv("KELVO_DRIVE_C", here("cdrive").c_str(), 1);
  std::string out = convert();
  EXPECT_NE(out.find("LONGNAME1.ZIP not added"), std::string::npos) << out;
  auto areas = read_files_cv();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[1].path, "C:\\FILES\\GAMES\\");  // stored as the old machine spelled it
  auto files = read_filebase_cv();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "GAME");
  EXPECT_EQ(files[0].size, 4u);
}

TEST_F(ConvertTest, AreaWithoutListIsReported) {
  // An area with no list is reported, and no file record is made.
  write_files_ra("FILES.RA", {{" Empty ", "nowhere/"}});
  std::string out = convert();
  EXPECT_NE(out.find("Missing FILES.BBS for  Area: 2 Name:  Empty \n"), std::string::npos) << out;
  EXPECT_TRUE(read_filebase_cv().empty());
}

}  // namespace
