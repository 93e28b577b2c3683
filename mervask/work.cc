/*
 * Keeps the one open unit of work in three file-level variables. Through begin, commit and
 * take-back it drives the record manager, the dupe base and the outbound packets, and for an
 * inbound packet also the bad packet and the store batch. The kind given to begin_work decides,
 * through is_packet, every packet-only step in the later calls. open is set only once begin_work
 * has finished and cleared only after the commit, so take_back_work acts only on a unit begun and
 * not yet committed.
 */
#include "mervask/work.h"

#include <utility>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "mervask/badecho.h"
#include "mervask/crashpoint.h"
#include "mervask/dupes.h"
#include "mervask/export.h"
#include "mervask/log.h"
#include "mervask/msgnumbers.h"
#include "mervask/store.h"

namespace mervask {
namespace {

bool open = false;
work_kind open_kind = work_kind::inbound_packet;
std::string open_name;

bool is_packet() {
  return open_kind == work_kind::inbound_packet;
}

}  // namespace

// Kind and name are stored first, because is_packet below and the later commit and take-back read
// them.
void begin_work(work_kind kind, std::string name) {
  open_kind = kind;
  open_name = std::move(name);
  check_message_numbers_before_work();
  open_dupe_base();
  int16_t status = begin_transaction();
  // The last argument is 0 for a packet and 1 for an area, matching the header's rule that a
  // failed begin ends the run only for an area.
  dmerror("Error on begin transaction", __FILE_NAME__, __LINE__, status, is_packet() ? 0 : 1);
  mark_packets();
  if (is_packet()) begin_store_batch();
  open = true;
}

void commit_work(const commit_proof& proof) {
  inbound_identity tossed;
  bool known = false;
  if (is_packet()) {
    close_bad();
    flush_packets();
    end_store_batch();
    known = inbound_identity_of(open_name.c_str(), tossed);
  } else {
    flush_packets();
  }
  end_dupe_batch();
  // The journal says what the commit will hold before it is made, with what
  // tells later whether it was, so a run killed from here on neither loses
  // nor repeats anything.
  journal_intent(known ? &tossed : nullptr, proof);
  if (is_packet()) crash_point("toss-intent");
  int16_t status = end_transaction();
  dmerror(is_packet() ? "Error on end transaction" : "Update_area", __FILE_NAME__, __LINE__, status,
          1);
  // open is cleared only after dmerror has reported the commit, so a failed commit that ends the
  // run still finds the unit open for take_back_work.
  open = false;
  crash_point(is_packet() ? "toss-commit" : "scan-commit");
}

void take_back_work() {
  if (!open) return;
  // Cleared before any step runs, so a second call finds nothing open and does nothing.
  open = false;
  abort_transaction();
  forget_dupe_batch();
  if (is_packet()) {
    abandon_store_batch();
    cut_back_packets();
    cut_back_bad();
    logprintf(
        "Packet '%s': not finished, its messages were taken back and it stays for the next run",
        open_name.c_str());
  } else {
    cut_back_packets();
    logprintf("Area '%s': scan not finished; its messages were taken back for the next scan",
              open_name.c_str());
  }
}

bool work_open(work_kind kind) {
  return open && open_kind == kind;
}

}  // namespace mervask
