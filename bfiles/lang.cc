/*
 * Caches language records in a ring of LANG_SLOTS slots. lang_next_indx is the next slot to write,
 * lang_knt the filled count up to LANG_SLOTS, and lang_indx the slot last answered. language_item
 * searches the cache first, then reads by item through get_lang and stores the result in the next
 * slot. open_lang empties the cache.
 */
#include "bfiles/lang.h"

#include <cstdio>
#include <cstring>

#include "bfiles/btrfile.h"
#include "bfiles/dberror.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

unsigned char lang_pos[128];
lang_rec lang_info;
char lang_keys[255];
uint16_t lang_sz;
bool lang_open = false;
lang_rec langs[LANG_SLOTS];
int lang_knt = 0;
int lang_next_indx = 0;
int lang_indx = 0;

namespace {

char language_name[8];
char language_text[10];

// Takes the next slot in turn for a copy of rec; it becomes the answer.
lang_rec* fill_next_slot(const lang_rec& rec) {
  int slot = lang_next_indx;
  langs[slot] = rec;
  lang_indx = slot;
  lang_next_indx = (lang_next_indx + 1) % LANG_SLOTS;
  if (lang_knt < LANG_SLOTS) ++lang_knt;
  return &langs[slot];
}

}  // namespace

int16_t open_lang(const char* path) {
  if (lang_open) return 0;
  int16_t st = btrfile::open(lang_pos, &lang_info, sizeof(lang_rec), path);
  lang_sz = sizeof(lang_rec);
  if (st == 0) lang_open = true;
  // The cache is reset on each open attempt, failed ones included, but not when already open.
  lang_indx = 0;
  lang_next_indx = 0;
  lang_knt = 0;
  return st;
}

int16_t close_lang() {
  int16_t st = btrfile::close(lang_pos);
  lang_open = false;
  return st;
}

int16_t get_lang(uint16_t item) {
  std::memset(lang_keys, 0, sizeof lang_keys);
  std::memcpy(lang_keys, &item, sizeof item);
  lang_sz = sizeof(lang_rec);
  dmstatus = BTRV(recman::kGetEqual, lang_pos, &lang_info, &lang_sz, lang_keys, 0);
  return dmstatus;
}

lang_rec* language_item(uint16_t item) {
  for (int i = 0; i < lang_knt; ++i) {
    if (langs[i].lang_item != item) continue;
    // Entries about to be overwritten are copied forward so that items in
    // steady use stay in the cache.
    bool old = (i < lang_next_indx && lang_next_indx - i > 15) ||
               (i >= lang_next_indx && i - lang_next_indx < 10);
    if (!old) {
      lang_indx = i;
      return &langs[i];
    }
    // Copied to a local first, so the record being stored is not a reference into the slot that
    // may be written.
    lang_rec copy = langs[i];
    return fill_next_slot(copy);
  }
  int16_t st = get_lang(item);
  if (st != 0) {
    char what[40];
    std::snprintf(what, sizeof what, "Bad language_index:%d", item);
    dmerror(what, __FILE_NAME__, __LINE__, st, 0);
    // A failed read is not cached; the caller gets lang_info itself.
    return &lang_info;
  }
  return fill_next_slot(lang_info);
}

char* get_language(int language, int selector) {
  // Only language 1 sets the name; other values leave language_name as it was.
  if (language == 1) std::snprintf(language_name, sizeof language_name, "%s", "English");
  return selector > 1 ? language_name : language_text;
}
