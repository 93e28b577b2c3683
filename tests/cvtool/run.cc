/*
 * Runs the cvtool binary from the build's binary directory with the given args, working directory
 * and environment changes. Returns its exit status and both output streams.
 */
#include "tests/cvtool/run.h"

#include <cstring>

#include "tests/support/run.h"

run_result cvtool(const std::string& cwd, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
  std::vector<std::string> argv{CORVANE_BIN_DIR "/cvtool"};
  argv.insert(argv.end(), args.begin(), args.end());
  support::RunOptions o;
  o.cwd = cwd;
  o.env = env;
  support::RunResult r = support::run(argv, o);
  return {r.status, r.out, r.err};
}
