// ostrelyn DIR: converts the RemoteAccess user base in DIR into USERS.CV.
#include <cstdio>

#include "ostrelyn/session.h"

int main(int argc, char** argv) {
  return run_ostrelyn(argc, argv, stdout);
}
