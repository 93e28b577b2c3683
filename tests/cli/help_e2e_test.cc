// End to end: -h, --help and --version of every program answer on standard
// output with exit code 0 and touch nothing: the directory they run in stays
// empty, whatever the program would otherwise read or create there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvane_version.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using support::read_file;
using support::TempDir;

struct Result {
  int code = -1;
  std::string out, err;
};

// Runs the built program with args in cwd. Standard input is an empty file, so no
// program finds a terminal there; the output is caught outside cwd.
Result run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
           const std::string&) {
  support::RunOptions options;
  options.cwd = cwd;
  std::vector<std::string> argv{std::string(CORVANE_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  support::RunResult done = support::run(argv, options);
  return Result{done.status, done.out, done.err};
}

const std::string kMervaskUsage =
    "Mervask<tm> Professional Mail Handling System v1.00\n\n"
    "Usage: MERVASK <operation> [switches]\n\n"
    "<operation> :\n"
    "TOSS           toss messages to Dunmarch message base\n"
    "   switches:\n"
    "       -B      try retoss of badecho packets\n"
    "SCAN           scan messages from Dunmarch message base\n"
    "   switches:\n"
    "       -R      rescan entire message base for out messages\n\n";

TEST(HelpE2E, HelpAndVersionAnswerAndTouchNothing) {
  const std::string version = CORVANE_VERSION;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int code;
    std::string out;  // the whole standard output when exact, else a part of it
    bool exact;
  };
  const std::vector<Case> cases = {
      {"mervask", {"--help"}, 0, kMervaskUsage, true},
      {"mervask", {"-h"}, 0, kMervaskUsage, true},
      {"mervask", {"TOSS", "--help"}, 0, kMervaskUsage, true},
      {"mervask", {"--version"}, 0, "mervask " + version + "\n", true},
      // Without words it is still a usage error, with the same text.
      {"mervask", {}, 1, kMervaskUsage, true},
      {"kelvo", {"--help"}, 0, "Usage: kelvo\n", false},
      {"kelvo", {"-h"}, 0, "FILES.CV and FILEBASE.CV", false},
      {"kelvo", {"--version"}, 0, "kelvo " + version + "\n", true},
      {"ostrelyn", {"--help"}, 0, "Usage:  ostrelyn DIR\n", false},
      {"ostrelyn", {"-h"}, 0, "OSTRELYN:  RA to Corvane User data base conversion.\n", false},
      {"ostrelyn", {"--version"}, 0, "ostrelyn " + version + "\n", true},
      {"cvtool", {"--help"}, 0, "  cvtool init DIR [--force]\n", false},
      {"cvtool", {"-h"}, 0, "  cvtool -h | --help | --version\n", false},
      {"cvtool", {"--version"}, 0, "cvtool " + version + "\n", true},
  };
  for (const auto& c : cases) {
    std::string name = c.program;
    for (const auto& a : c.args) name += " " + a;
    SCOPED_TRACE(name);
    TempDir scratch;
    const std::string cwd = scratch / "run";
    std::filesystem::create_directory(cwd);
    Result r = run(c.program, c.args, cwd, scratch.path());
    EXPECT_EQ(r.code, c.code);
    if (c.exact)
      EXPECT_EQ(r.out, c.out);
    else
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // No escape sequences: the screen is not touched either.
    EXPECT_EQ(r.out.find('\033'), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "files left in " << cwd;
  }
}

}  // namespace
