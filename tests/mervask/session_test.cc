/*
 * Tests the mervask command line and the end-of-session sequence. parse_cmd fills a three-slot
 * flag array indexed by SESSION_OPERATION, SESSION_RETOSS and SESSION_RESCAN. find_info_request
 * picks out the help and version words. process_cmd combines the two: it returns an exit code when
 * the program should stop, and nullopt when the chosen operation should run. endmervask is checked
 * against the call log kept by the fakes, which fakes::reset clears first, and the death tests run
 * their bodies in a child process.
 */
#include "mervask/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "mervask/abnormal.h"
#include "tests/mervask/fakes.h"

namespace {

// One table row: the words given, whether parse_cmd accepts them, and the flag values expected
// when it does.
struct CmdCase {
  std::vector<std::string> words;
  bool ok;
  uint8_t operation, retoss, rescan;
};

TEST(CommandLine, WordTable) {
  // Read as a whole, the table shows these rules. TOSS and SCAN match as prefixes in any case, so
  // "tossing" counts. The last operation word wins. -R is refused before SCAN, and after SCAN it
  // stays set even when TOSS follows. -B is refused once SCAN is current, but it stays set if SCAN
  // comes after it. Unknown words are skipped, and no words at all is a failure.
  const std::vector<CmdCase> cases = {
      {{}, false, 0, 0, 0},
      {{"TOSS"}, true, OPERATION_TOSS, 0, 0},
      {{"toss"}, true, OPERATION_TOSS, 0, 0},
      {{"tossing"}, true, OPERATION_TOSS, 0, 0},
      {{"Scan"}, true, OPERATION_SCAN, 0, 0},
      {{"SCAN", "-R"}, true, OPERATION_SCAN, 0, 1},
      {{"scan", "-r"}, true, OPERATION_SCAN, 0, 1},
      {{"-R", "SCAN"}, false, 0, 0, 0},
      {{"TOSS", "-R"}, false, 0, 0, 0},
      {{"SCAN", "-B"}, false, 0, 0, 0},
      {{"-B"}, true, OPERATION_TOSS, 1, 0},
      {{"TOSS", "-b"}, true, OPERATION_TOSS, 1, 0},
      {{"SCAN", "TOSS"}, true, OPERATION_TOSS, 0, 0},
      {{"SCAN", "-R", "TOSS"}, true, OPERATION_TOSS, 0, 1},
      {{"-B", "SCAN"}, true, OPERATION_SCAN, 1, 0},
      {{"extra", "SCAN", "words"}, true, OPERATION_SCAN, 0, 0},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& w : c.words) name += w + " ";
    SCOPED_TRACE(name);
    // Every slot starts at 9, so each expected 0 proves parse_cmd wrote that slot instead of
    // leaving it alone.
    uint8_t flags[3] = {9, 9, 9};
    ASSERT_EQ(parse_cmd(c.words, flags), c.ok);
    // On refusal the flags are not checked, so what parse_cmd leaves in them after a failure is
    // not part of the contract.
    if (!c.ok) continue;
    EXPECT_EQ(flags[SESSION_OPERATION], c.operation);
    EXPECT_EQ(flags[SESSION_RETOSS], c.retoss);
    EXPECT_EQ(flags[SESSION_RESCAN], c.rescan);
  }
}

TEST(CommandLine, HelpAndVersionWords) {
  // With both present, "--version -h" reports version and "SCAN --help" reports help. Operation
  // words do not stop an info word from being seen.
  const struct {
    std::vector<std::string> words;
    info_request want;
  } cases[] = {
      {{}, info_request::none},
      {{"TOSS"}, info_request::none},
      {{"-h"}, info_request::help},
      {{"--help"}, info_request::help},
      {{"SCAN", "--help"}, info_request::help},
      {{"--version"}, info_request::version},
      {{"--version", "-h"}, info_request::version},
      // Only these exact words; the rest keep their meaning (ignored).
      {{"-H"}, info_request::none},
      {{"--HELP"}, info_request::none},
      {{"help"}, info_request::none},
      {{"--versions"}, info_request::none},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& w : c.words) name += w + " ";
    SCOPED_TRACE(name);
    EXPECT_EQ(find_info_request(c.words), c.want);
  }
}

// The text is compared byte for byte, including the blank line after the banner and the double
// newline at the end.
TEST(CommandLine, UsageText) {
  EXPECT_EQ(usage_text(),
            "Mervask<tm> Professional Mail Handling System v1.00\n\n"
            "Usage: MERVASK <operation> [switches]\n\n"
            "<operation> :\n"
            "TOSS           toss messages to Dunmarch message base\n"
            "   switches:\n"
            "       -B      try retoss of badecho packets\n"
            "SCAN           scan messages from Dunmarch message base\n"
            "   switches:\n"
            "       -R      rescan entire message base for out messages\n\n");
}

TEST(CommandLine, UsageErrorPrintsUsageAndEndsWith1) {
  char prog[] = "mervask", r[] = "-R", scan[] = "SCAN";
  char* argv[] = {prog, r, scan, nullptr};
  testing::internal::CaptureStdout();
  // "-R" before SCAN is refused by parse_cmd (see WordTable). process_cmd therefore prints the
  // usage text to stdout and returns 1.
  const std::optional<int> code = process_cmd(3, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, std::optional<int>(1));
  EXPECT_NE(out.find(usage_text()), std::string::npos) << out;
}

TEST(CommandLine, InfoWordsEndWith0AndAWordOfOperationRuns) {
  char prog[] = "mervask", help[] = "--help", version[] = "--version", toss[] = "TOSS";
  char* asks_help[] = {prog, toss, help, nullptr};
  char* asks_version[] = {prog, version, nullptr};
  char* runs[] = {prog, toss, nullptr};
  testing::internal::CaptureStdout();
  // Help counts even after an operation word, and the run ends with 0. Version output is only
  // checked for containing "mervask ".
  EXPECT_EQ(process_cmd(3, asks_help), std::optional<int>(0));
  EXPECT_EQ(process_cmd(2, asks_version), std::optional<int>(0));
  // nullopt means no exit code was chosen and the caller goes on to run the operation.
  EXPECT_EQ(process_cmd(2, runs), std::nullopt);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(usage_text()), std::string::npos) << out;
  EXPECT_NE(out.find("mervask "), std::string::npos) << out;
}

// The second call adds nothing to the log, so the sequence runs only once. Message numbers are
// checked first, then header, text and areas are closed, then packets, then the screen.
TEST(Session, EndOfSessionRunsOnceInItsOrder) {
  fakes::reset();
  endmervask();
  endmervask();
  EXPECT_EQ(fakes::record().calls,
            (std::vector<std::string>{"check_message_numbers", "close_header", "close_text",
                                      "close_areas", "closepackets", "end_screen"}));
}

// In a child: the end of session runs once per process.
TEST(SessionDeathTest, ARunWithoutWorkLeavesTheMessageNumbersAlone) {
  // With numbers_in_use cleared, check_message_numbers drops out and the rest keep their order.
  // The log goes to stderr for the anchored regex to match whole, and _Exit skips at-exit work so
  // nothing else reaches stderr.
  EXPECT_EXIT(
      {
        fakes::reset();
        fakes::record().numbers_in_use = false;
        endmervask();
        for (const std::string& c : fakes::record().calls) std::fprintf(stderr, "%s;", c.c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^close_header;close_text;close_areas;closepackets;end_screen;$");
}

// The at-exit handler would print to stderr if it ran. Because the regex allows only the
// abnormal-termination line, the test proves the exit with 3 bypasses it.
TEST(SessionDeathTest, AbnormalTerminationExitsWith3WithoutAtExitWork) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("at-exit ran\n", stderr); });
        mervask::abnormal_termination();
      },
      ::testing::ExitedWithCode(3), "^Abnormal program termination\n$");
}

}  // namespace
