#include "bfiles/databases.h"

#include "bfiles/areas.h"
#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "bfiles/header.h"
#include "bfiles/lang.h"
#include "bfiles/lastread.h"
#include "bfiles/text.h"

int16_t close_databases() {
  close_areas();
  close_header();
  close_text();
  close_files();
  close_fbase();
  close_last_read();
  return close_lang();
}
