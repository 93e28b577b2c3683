// The routines the database layer calls back (bfiles/host.h).
#include "bfiles/host.h"

#include <cstring>
#include <string>

#include "bfiles/console.h"
#include "kelvo/dos_path.h"
#include "kelvo/session.h"
#include "platform/screen/keys.h"

// The layer's lines already reach the log window as console output; the log
// only needs to be in view.
void logprintf(const char*, ...) {
  show_log();
}

void fixpath(char* path, std::size_t capacity) {
  std::string fixed = fixpath(std::string(path));
  if (fixed.size() < capacity) std::memcpy(path, fixed.c_str(), fixed.size() + 1);
}

void logoff_p(const char*, int, int, int, const char*, int) {
  show_log();
  console_printf("\n     Press any key to ABORT\n");
  screen::get_key();
  my_exit(4);
}
