#include "tests/cvtool/run.h"

#include <cstring>

#include "bfiles/host.h"
#include "tests/support/run.h"

void logprintf(const char*, ...) {}
void fixpath(char* path, std::size_t capacity) {
  size_t n = std::strlen(path);
  if ((n == 0 || path[n - 1] != '/') && n + 1 < capacity) {
    path[n] = '/';
    path[n + 1] = '\0';
  }
}
void logoff_p(const char*, int, int, int, const char*, int) {}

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
