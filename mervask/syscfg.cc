#include "mervask/syscfg.h"

#include <cstdio>

#include "mervask/errline.h"
#include "mervask/fatal.h"
#include "mervask/screen.h"
#include "platform/dos/dos.h"

namespace {

// These texts go to standard output, not to the status screen: put the
// terminal back first so that they stay readable after the program ends.
// brief is the one line a batch run also gives on standard error.
[[noreturn]] void abort_with(int code, const char* text, const char* brief) {
  mervask::end_screen();
  std::fputs(text, stdout);
  std::fflush(stdout);
  mervask::error_line("%s", brief);
  mervask::fatal_exit(code);
}

}  // namespace

std::string get_directories(int node) {
  const std::string plain = config_file_name(node);
  auto found = find_config_file(node);
  if (!found) {
    char text[512];
    if (!dos::env("CORVANE")) {
      std::snprintf(text, sizeof text,
                    "\n\n ... ABORTING ...\n\nConfig file (%s) NOT found:\n\tin current "
                    "directory\n\ton DOS path\n\ncould NOT find 'CORVANE' environment variable "
                    "\n\n",
                    plain.c_str());
      abort_with(10, text,
                 (plain + " not found (current directory, PATH; CORVANE not set)").c_str());
    }
    std::snprintf(text, sizeof text,
                  "\n\n ... ABORTING ...\n\nConfig file (CVCONFIG.%03d) NOT found:\n\tin "
                  "current directory\n\ton DOS path\n\tor in directory specified by the "
                  "'CORVANE' environmental variable \n\n",
                  node);
    abort_with(1, text, (plain + " not found (current directory, PATH, CORVANE)").c_str());
  }
  auto bytes = read_config_bytes(*found);
  std::optional<std::string> dir;
  if (bytes) dir = msgbase_dir_of(*bytes);
  if (!dir) {
    abort_with(1, "Configuration Record is not for this version of Corvane!",
               (*found + ": not a configuration record of this version (4428 bytes)").c_str());
  }
  // The control record keeps the directory in an 80-byte field.
  if (dir->size() > 79) {
    abort_with(1, "Message base directory of the configuration record is over 79 characters\n",
               (*found + ": message base directory is over 79 characters").c_str());
  }
  return *dir;
}
