// Shows Mervask's status screen with a few values, waits for a key and ends.
// Run by the terminal test under tmux; without a terminal it paints nothing.
#include <cstdio>
#include <cstdlib>

#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "platform/screen/keys.h"

int main() {
  using namespace mervask;
  front_end();
  _toss(1);
  _totalfile(3);
  _totalbyte(4096);
  _showfile("0a1b2c3d.pkt");
  char area[] = "FIDO.TEST.AREA.LONGER";
  _showarea(area);
  _product("Mervask");
  _showpkttoss(12);
  _pktstatus(1000, 1000);
  _batchstatus(500, 1000);
  _pktmps(7);
  _pktmpm(7);
  _pktmpsgraph(7);
  wprintf(15, "Screen demo ready");
  int key = screen::get_key();
  end_screen();
  std::printf("demo ended, key %d\n", key);
  return 0;
}
