// kelvo: converts the file areas of a RemoteAccess system (FILES.RA and the
// FILES.BBS lists) into the Corvane files FILES.CV and FILEBASE.CV.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corvane_version.h"
#include "kelvo/host.h"
#include "kelvo/session.h"

namespace {

constexpr const char* kUsage =
    "Usage: kelvo\n"
    "\n"
    "Converts the file areas of a RemoteAccess system (FILES.RA and the FILES.BBS\n"
    "lists) into FILES.CV and FILEBASE.CV in the current directory. It runs on a\n"
    "terminal: a menu offers the conversion or Quit. FILES.RA is looked for in the\n"
    "current directory, on PATH, then in the directory named by RA (else RATEMP).\n"
    "KELVO_DRIVE_X=DIR maps the DOS drive X: of the area paths to DIR.\n"
    "\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Asked about the program: answer before the screen or any file is touched.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kelvo %s\n", CORVANE_VERSION);
      return 0;
    }
  }
  // The menu and the questions need a keyboard and a screen; without them the
  // run would end at once having done nothing, which must not look like success.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("kelvo: standard input and output must be a terminal (kelvo is interactive)\n",
               stderr);
    return kExitNoTerminal;
  }
  std::atexit(return_screen);
  bfiles::set_host(&kelvo_host());
  initialize();
  if (get_request() == 1) convert_ra();
  my_exit(0);
}
