// mervask: the FidoNet mail processor of a Corvane system. One operation per
// run: TOSS (inbound mail into the message base) or SCAN (new local echomail
// out).
#include <ctime>

#include "bfiles/host.h"
#include "mervask/cntl.h"
#include "mervask/console_lines.h"
#include "mervask/fatal.h"
#include "mervask/log.h"
#include "mervask/outjournal.h"
#include "mervask/runlock.h"
#include "mervask/scan.h"
#include "mervask/screen.h"
#include "mervask/session.h"
#include "mervask/unpack.h"
#include "mervask/work.h"

namespace {

// After a fatal path (fatal.h): the open unit of work is taken back and the
// end of the session runs, unless it was running already. A fatal path met
// on the way ends it there with its own code.
int end_after_fatal(int code) {
  try {
    mervask::take_back_work();
    endmervask();
  } catch (const mervask::fatal_end& again) {
    return again.code;
  }
  return code;
}

// The run up to its exit code: the session, or its end by a fatal path.
int run(int argc, char** argv) {
  bool session_started = false;  // the end of the session is owed from here on
  try {
    if (auto code = process_cmd(argc, argv)) return *code;
    mervask::front_end();
    mervask::take_console_lines();
    get_cntl_file();
    mervask::wprintf(15, "IDE defined, using smaller buffers (slower).");
    session_started = true;
    run_operation().started = std::time(nullptr);
    if (run_operation().flags[SESSION_OPERATION] == OPERATION_SCAN) {
      scanbase();
    } else {
      unpack_mail();
    }
    mervask::wprintf(15, "Mervask session complete");
    logprintf("Mervask session complete");
    return end_session();
  } catch (const mervask::fatal_end& end) {
    return session_started ? end_after_fatal(end.code) : end.code;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The handle limit is raised before anything else runs.
  set_up();
  bfiles::set_host(&mervask::database_host());
  const int code = run(argc, argv);
  // The closing is done: the journal goes unless it still vouches for a
  // packet, and the lock file last.
  finish_outbound_journal();
  release_run_lock();
  return code;
}
