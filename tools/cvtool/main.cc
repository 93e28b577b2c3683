// cvtool: the sysop's utility for a Corvane system.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "bfiles/host.h"
#include "corvane_version.h"
#include "tools/cvtool/commands.h"

namespace {

// The database layer's host: cvtool keeps no log (the layer's reports also go
// to the console), and a fatal report ends the command with exit code 1.
class CvtoolHost : public bfiles::Host {
 public:
  void log(std::string_view) override {}
};

void usage(FILE* to) {
  std::fputs("usage:\n", to);
  std::fputs("  cvtool -h | --help | --version\n", to);
  for (const cvtool_command& c : kCvtoolCommands) {
    std::istringstream lines(c.usage);
    for (std::string line; std::getline(lines, line);)
      std::fprintf(to, "  cvtool %s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CvtoolHost host;
  bfiles::set_host(&host);
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    usage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("cvtool %s\n", CORVANE_VERSION);
    return 0;
  }
  for (const cvtool_command& c : kCvtoolCommands) {
    if (std::strcmp(argv[1], c.verb) == 0) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "cvtool: unknown command '%s'\n", argv[1]);
  usage(stderr);
  return 2;
}
