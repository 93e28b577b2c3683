// End-to-end: the real kelvo on a real terminal (tmux), read back through
// the pane and through cvtool dump.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files_fixture.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Standard output of command; its errors go to the test's own.
std::string run(const std::string& command) {
  support::RunResult r = support::sh(command);
  // The command's standard error is copied to the test's standard error so failures show up in the
  // test log.
  std::fputs(r.err.c_str(), stderr);
  return r.out;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using support::quote;

// Splits on '\n' and also keeps the piece after the last newline, so "a\nb\n" gives "a", "b" and
// "".
std::vector<std::string> rows_of(const std::string& pane) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t end; (end = pane.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(pane.substr(at, end - at));
  rows.push_back(pane.substr(at));
  return rows;
}

// The screen column where what starts in a UTF-8 row, or -1.
int column_of(const std::string& row, const std::string& what) {
  const std::size_t at = row.find(what);
  if (at == std::string::npos) return -1;
  int col = 0;
  for (std::size_t i = 0; i < at; ++i) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a three-byte "┌"
    // counts as one column.
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
  }
  return col;
}

// A tmux server of its own with one 80 x 25 pane running sh.
class tmux_pane {
 public:
  explicit tmux_pane(const std::string& dir) {
    // A server per pane: a killed server may still hold its socket a moment.
    static int panes = 0;
    // The process id and a counter make each pane's socket name distinct, across processes and
    // within this one.
    socket_ = "kelvo_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++panes);
    // -f /dev/null keeps any user tmux configuration out, the 80 x 25 size fixes the screen
    // layout, and PS1 of "$ " gives the prompt that wait_for("$") looks for.
    run(tmux() + " -f /dev/null new-session -d -s k -x 80 -y 25 -c " + quote(dir) +
        " 'env PS1=\"$ \" sh'");
  }
  // Errors from kill-server are discarded, so a server that has already gone adds nothing to the
  // log.
  ~tmux_pane() { run(tmux() + " kill-server 2>/dev/null"); }

  std::string capture() const { return run(tmux() + " capture-pane -p -t k"); }
  // With -l the text is sent as literal characters; key() sends tmux key names such as Enter, Down
  // or Escape.
  void type(const std::string& text) const { run(tmux() + " send-keys -t k -l " + quote(text)); }
  void key(const std::string& name) const { run(tmux() + " send-keys -t k " + name); }

  // Polls the pane until it shows text; false after a generous limit.
  bool wait_for(const std::string& text) const {
    // 300 polls 50 ms apart is about 15 seconds before giving up.
    for (int i = 0; i < 300; ++i) {
      if (capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }
  std::string socket_;
};

class KelvoE2E : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }
  std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
  // The command line that runs kelvo in the pane and then shows its exit code.
  std::string kelvo_command() const {
    // KELVO_DRIVE_C points drive C at the test directory's "c". RA and RATEMP are set empty so
    // values from the test's own environment do not reach kelvo.
    return "env KELVO_DRIVE_C=" + quote(at("c")) +
           " RA= RATEMP= " + quote(std::string(CORVANE_BIN_DIR) + "/kelvo") +
           // Split so that the command line itself never reads as the result.
           "; echo \"KELVO_\"\"EXIT=$?\"";
  }
  std::string dump(const std::string& file) const {
    // Standard error goes into the output too, so a failed dump shows in the assertion message.
    return run(quote(std::string(CORVANE_BIN_DIR) + "/cvtool") + " dump " + quote(at(file)) +
               " 2>&1");
  }
  support::TempDir tmp_;
  std::string dir_;
};

TEST_F(KelvoE2E, ConversionWithCdRomListAndDuplicateQuestion) {
  // Two areas share the name Games, which raises the duplicate question for the second; Tools is
  // the third record, matching lists/FILES.3.
  write_files_ra(at("FILES.RA"), {{"Games", "C:\\FILES\\GAMES\\"},
                                  {"Games", "C:\\FILES\\MORE\\"},
                                  {"Tools", "C:\\FILES\\TOOLS\\"}});
  // The directories are lower case while the FILES.RA paths are upper case, so finding these files
  // relies on case-blind lookup.
  write_text(at("c/files/games/FILES.BBS"), "GAME.ZIP   A fine game\r\n");
  write_text(at("c/files/games/GAME.ZIP"), "zipzip");
  write_text(at("lists/FILES.3"), "TOOL.ZIP From the list\r\n");
  write_text(at("c/files/tools/TOOL.ZIP"), "tool");

  tmux_pane pane(dir_);
  // Waits for the shell prompt before typing, so keys are not sent before sh is ready.
  ASSERT_TRUE(pane.wait_for("$"));
  pane.type(kelvo_command());
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Select option")) << pane.capture();
  std::string screen = pane.capture();
  EXPECT_NE(screen.find(" KELVO 1.00     Ra to Corvane file Conversion "), std::string::npos);
  EXPECT_NE(screen.find("DOS Single-User Environment"), std::string::npos);
  EXPECT_NE(screen.find("│ Convert FILES.RA to Corvane Database Format │"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("│ Quit "), std::string::npos);
  // The menu's first inside character is at row 12, column 17: its frame
  // one row up and one column left.
  const std::vector<std::string> rows = rows_of(screen);
  ASSERT_GT(rows.size(), 12u) << screen;
  // rows and columns both count from zero here: rows[11] holds the top frame and rows[12] the
  // first menu line.
  EXPECT_EQ(column_of(rows[11], "┌"), 16) << screen;
  EXPECT_EQ(column_of(rows[12], "│ Convert FILES.RA"), 16) << screen;

  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Path to CD-ROM FILES.BBS files:")) << pane.capture();
  EXPECT_NE(pane.capture().find("CD-ROM Support"), std::string::npos);
  pane.type(at("lists"));
  pane.key("Enter");

  ASSERT_TRUE(pane.wait_for("Enter:  Y-Add  N-skip  A-add all  S-skip all dups")) << pane.capture();
  EXPECT_NE(pane.capture().find("A Duplicate Error has Occured. Area #3"), std::string::npos);
  // "y" adds the duplicate area, which then appears as "Games(1)".
  pane.type("y");

  ASSERT_TRUE(pane.wait_for("Press any key to continue")) << pane.capture();
  screen = pane.capture();
  EXPECT_NE(screen.find("Processing complete"), std::string::npos) << screen;
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("KELVO_EXIT=")) << pane.capture();
  screen = pane.capture();
  EXPECT_NE(screen.find("KELVO_EXIT=0"), std::string::npos) << screen;
  // The terminal is back as it was: no trace of the program's screen.
  EXPECT_EQ(screen.find("KELVO 1.00"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("░"), std::string::npos) << screen;

  std::string areas = dump("FILES.CV");
  // NEWUPLOADS is area 1, so each FILES.RA record n becomes area n + 1: the second Games, flagged
  // as Area #3, and Tools as 4.
  EXPECT_NE(areas.find(R"j("files_number":1,"files_name":"NEWUPLOADS")j"), std::string::npos)
      << areas;
  EXPECT_NE(
      areas.find(R"j("files_number":2,"files_name":"Games","files_path":"C:\\FILES\\GAMES\\")j"),
      std::string::npos)
      << areas;
  EXPECT_NE(areas.find(R"j("files_number":3,"files_name":"Games(1)")j"), std::string::npos);
  EXPECT_NE(areas.find(R"j("files_number":4,"files_name":"Tools")j"), std::string::npos);

  std::string files = dump("FILEBASE.CV");
  // GAME.ZIP comes from the area's FILES.BBS, and TOOL.ZIP from the CD-ROM list with its
  // description; files are numbered across all areas.
  EXPECT_NE(
      files.find(R"j("fbase_name":"GAME","fbase_ext":"ZIP","fbase_area":2,"fbase_number":1)j"),
      std::string::npos)
      << files;
  EXPECT_NE(files.find(R"j("fbase_desc":"A fine game")j"), std::string::npos);
  EXPECT_NE(
      files.find(R"j("fbase_name":"TOOL","fbase_ext":"ZIP","fbase_area":4,"fbase_number":2)j"),
      std::string::npos)
      << files;
  EXPECT_NE(files.find(R"j("fbase_desc":"From the list")j"), std::string::npos);
}

TEST_F(KelvoE2E, QuitAndEscapeAtTheMenuEndWithCodeZero) {
  struct Case {
    const char* name;
    bool down_then_enter;  // choose Quit, else leave with Escape
  } cases[] = {{"Quit", true}, {"Escape", false}};
  for (const auto& c : cases) {
    // Each case gets its own pane and tmux server, so the second run starts clean.
    tmux_pane pane(dir_);
    ASSERT_TRUE(pane.wait_for("$"));
    pane.type(kelvo_command());
    pane.key("Enter");
    ASSERT_TRUE(pane.wait_for("Select option")) << c.name;
    if (c.down_then_enter) {
      // Down moves the selection from Convert to Quit.
      pane.key("Down");
      pane.key("Enter");
    } else {
      pane.key("Escape");
    }
    ASSERT_TRUE(pane.wait_for("KELVO_EXIT=")) << c.name << "\n" << pane.capture();
    std::string screen = pane.capture();
    EXPECT_NE(screen.find("KELVO_EXIT=0"), std::string::npos) << c.name;
    EXPECT_EQ(screen.find("Select option"), std::string::npos) << c.name;
    // Leaving from the menu, whether by Quit or Escape, must create no FILES.CV.
    EXPECT_FALSE(fs::exists(at("FILES.CV"))) << c.name;
  }
}

TEST_F(KelvoE2E, ConvertWithoutFilesRaCreatesNothing) {
  tmux_pane pane(dir_);
  ASSERT_TRUE(pane.wait_for("$"));
  pane.type(kelvo_command());
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Select option")) << pane.capture();
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Path to CD-ROM FILES.BBS files:")) << pane.capture();
  // An empty CD-ROM path is accepted; the failure comes from the missing FILES.RA, which ends
  // kelvo with code 4.
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Press any key to ABORT")) << pane.capture();
  EXPECT_NE(pane.capture().find("Unable to locate FILES.RA"), std::string::npos);
  pane.type("x");
  ASSERT_TRUE(pane.wait_for("KELVO_EXIT=")) << pane.capture();
  EXPECT_NE(pane.capture().find("KELVO_EXIT=4"), std::string::npos) << pane.capture();
  // The directory must still be empty, so a failed conversion leaves no partly written files
  // behind.
  EXPECT_TRUE(fs::is_empty(dir_)) << "kelvo left files in " << dir_;
}

TEST_F(KelvoE2E, WithoutATerminalEndsWithOneLineAndCode8) {
  // Standard input from /dev/null, output into a file: neither is a terminal.
  const std::string out = at("out"), err = at("err");
  // echo $? prints kelvo's exit code, which is 8 when it is not on a terminal.
  std::string rc =
      run("cd " + quote(dir_) + " && " + quote(std::string(CORVANE_BIN_DIR) + "/kelvo") +
          " </dev/null >" + quote(out) + " 2>" + quote(err) + "; echo $?");
  EXPECT_EQ(rc, "8\n");
  EXPECT_EQ(read_text(out), "");
  EXPECT_EQ(read_text(err),
            "kelvo: standard input and output must be a terminal (kelvo is interactive)\n");
  EXPECT_FALSE(fs::exists(at("FILES.CV")));
}

}  // namespace
