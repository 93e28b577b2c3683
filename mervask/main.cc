// mervask: the FidoNet mail processor of a Corvane system. One operation per
// run: TOSS (inbound mail into the message base) or SCAN (new local echomail
// out).
#include <cstdlib>
#include <ctime>

#include "mervask/cntl.h"
#include "mervask/console_lines.h"
#include "mervask/log.h"
#include "mervask/msgnumbers.h"
#include "mervask/scan.h"
#include "mervask/screen.h"
#include "mervask/session.h"
#include "mervask/unpack.h"

namespace {
// The handle limit is raised before anything else runs.
__attribute__((constructor)) void run_set_up() {
  set_up();
}
}  // namespace

int main(int argc, char** argv) {
  process_cmd(argc, argv);
  mervask::front_end();
  mervask::take_console_lines();
  get_cntl_file();
  mervask::wprintf(15, "IDE defined, using smaller buffers (slower).");
  std::atexit(endmervask);
  check_message_numbers();
  toss_start = std::time(nullptr);
  if (sessionprocess[SESSION_OPERATION] == OPERATION_SCAN) {
    scanbase();
  } else {
    unpack_mail();
  }
  mervask::wprintf(15, "Mervask session complete");
  logprintf("Mervask session complete");
  return end_session();
}
