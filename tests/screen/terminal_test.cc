// Runs the status-screen demo on a real terminal (tmux) and reads the pane.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/run.h"

namespace {

// Output of a shell command and its exit status.
std::pair<std::string, int> run(const std::string& command) {
  support::RunResult r = support::sh(command);
  std::fputs(r.err.c_str(), stderr);
  return {r.out, r.status};
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").second != 0)
      FAIL() << "tmux not installed (scripts/install-deps installs it)";
    socket_ = "corvane-screen-" + std::to_string(getpid());
  }
  void TearDown() override { run(tmux() + " kill-server 2>/dev/null"); }
  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

  // Polls the pane until it holds want or the deadline passes.
  std::string wait_for_pane(const std::string& want) {
    std::string pane;
    for (int i = 0; i < 200; ++i) {
      pane = run(tmux() + " capture-pane -p -t demo 2>/dev/null").first;
      if (pane.find(want) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pane;
  }

  std::string socket_;
};

TEST_F(TerminalTest, PainterDrawsTheStatusScreen) {
  std::string start = tmux() +
                      " new-session -d -s demo -x 80 -y 25 "
                      "'env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=screen " SCREEN_DEMO "; sleep 30'";
  ASSERT_EQ(run(start).second, 0);
  std::string pane = wait_for_pane("Screen demo ready");
  ASSERT_NE(pane.find("Screen demo ready"), std::string::npos) << pane;

  // Title, frame columns, panel texts, lamps and values, as UTF-8 glyphs.
  std::string graph = "\u2590";
  for (int i = 0; i < 14; ++i) graph += "\u2593";
  graph += "\u2591";  // rate graph: 14 cells, then the empty rest
  const std::string wanted[] = {
      "\u2590           Mervask<tm> Professional Mail Handling System v1.00",
      "Mail Status",
      "  Total files    :  0003",
      "Current file : 0a1b2c3d.pkt",
      "Current area : FIDO.TEST.AREA.L ",
      " Tossing   \u25A0 ",
      " Errors    \u25A0 ",
      " Product : Mervask",
      "Packet Status",
      graph,
      "0                   10                  20",
      " ** BETA **\u2502 Messages: Screen demo ready",
      "\u2591\u2591\u2591",
  };
  for (const std::string& w : wanted)
    EXPECT_NE(pane.find(w), std::string::npos) << w << "\n" << pane;

  // Every row has the frame's half blocks at both ends.
  size_t rows = 0, framed = 0, pos = 0;
  while (pos < pane.size()) {
    size_t end = pane.find('\n', pos);
    if (end == std::string::npos) end = pane.size();
    std::string line = pane.substr(pos, end - pos);
    ++rows;
    if (line.rfind("\u2590", 0) == 0 && line.size() >= 3 &&
        line.compare(line.size() - 3, 3, "\u258C") == 0)
      ++framed;
    pos = end + 1;
  }
  EXPECT_EQ(rows, 25u);
  EXPECT_EQ(framed, 25u) << pane;

  // A key ends the demo and the terminal is given back.
  ASSERT_EQ(run(tmux() + " send-keys -t demo q").second, 0);
  pane = wait_for_pane("demo ended, key 113");
  EXPECT_NE(pane.find("demo ended, key 113"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Mervask<tm>"), std::string::npos) << pane;
}

TEST(BatchMode, NothingIsPaintedWithoutATerminal) {
  auto [out, status] = run(std::string(SCREEN_DEMO) + " </dev/null");
  EXPECT_EQ(status, 0);
  // Only the demo's own last line: no escape sequences, no screen.
  EXPECT_EQ(out, "demo ended, key 27\n");
}

}  // namespace
