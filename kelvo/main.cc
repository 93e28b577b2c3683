// kelvo: converts the file areas of a RemoteAccess system (FILES.RA and the
// FILES.BBS lists) into the Corvane files FILES.CV and FILEBASE.CV.
#include <cstdlib>

#include "kelvo/session.h"

int main() {
  std::atexit(return_screen);
  initialize();
  if (get_request() == 1) convert_ra();
  my_exit(0);
}
