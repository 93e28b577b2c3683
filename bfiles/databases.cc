#include "bfiles/databases.h"

#include "bfiles/areas.h"
#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "bfiles/header.h"
#include "bfiles/lang.h"
#include "bfiles/lastread.h"
#include "bfiles/text.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

int16_t close_databases() {
  close_areas();
  close_header();
  close_text();
  close_files();
  close_fbase();
  close_last_read();
  return close_lang();
}

namespace {

int16_t transaction(int op) {
  unsigned char pos[128] = {};
  unsigned char data[1] = {};
  char key[255] = {};
  uint16_t len = 0;
  return BTRV(op, pos, data, &len, key, 0);
}

}  // namespace

int16_t begin_transaction() {
  // Texts, then headers, then areas: a crash between two commits leaves at worst
  // texts that no header names, never a header without its text.
  static const bool ordered = [] {
    recman::set_commit_order({"MSGTXT.CV", "MSGHDR.CV", "AREAINFO.CV"});
    return true;
  }();
  (void)ordered;
  return transaction(recman::kBeginTransaction);
}
int16_t end_transaction() {
  return transaction(recman::kEndTransaction);
}
int16_t abort_transaction() {
  return transaction(recman::kAbortTransaction);
}
