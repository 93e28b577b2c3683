/*
 * Puts what one tossed message did on the status screen: the progress bars and the Dupe and
 * PassThru lamps always, then the area, bad-echo and routing displays only as far as the message
 * got, with the counts read from mervask::counters.
 */
#include "mervask/toss_progress.h"

#include <cstring>

#include "mervask/counters.h"
#include "mervask/screen.h"

void show_message_progress(const message_progress& p) {
  using namespace mervask;
  _pktstatus(counters.pktoff, counters.pktbytes);
  _batchstatus(counters.bytessofar + counters.pktoff, counters.totalbytes);
  _dupe(p.dupe ? 1 : 0);
  _passthru(p.passthru ? 1 : 0);
  if (!p.classified) return;
  // _showarea cuts the text it is given in place.
  char shown[sizeof p.area];
  std::memcpy(shown, p.area, sizeof shown);
  _showarea(shown);
  _showttlmsgs(counters.stotal);
  if (p.bad_echo) _badecho(1);
  // A bad echo shows the bad count even though it never reaches routing.
  if (p.bad_echo || p.routed) _showpktbad(counters.mbad);
  if (!p.routed) return;
  if (!p.dupe) _forward(p.forwarded ? 1 : 0);
  if (p.stored) _showpktmsgs(static_cast<uint16_t>(p.stored_number));
  _showpkttoss(counters.mtoss);
  _showpktfwd(counters.mforward);
  _showpktdupe(counters.mdupes);
}
