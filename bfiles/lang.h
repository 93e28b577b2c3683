// The language file: the numbered items of one language, with a 25-slot cache
// of the items most recently handed out.
//
// lang_rec, 84 bytes:
//   offset  size  field
//        0     2  lang_item  16-bit item number; key 0
//        2    82  lang_text  the item's data, handed out unchanged
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct lang_rec {
  uint16_t lang_item;
  char lang_text[82];
};
#pragma pack(pop)

static_assert(sizeof(lang_rec) == 84);
static_assert(offsetof(lang_rec, lang_item) == 0);
static_assert(offsetof(lang_rec, lang_text) == 2);

inline constexpr int LANG_SLOTS = 25;

extern unsigned char lang_pos[128];
extern lang_rec lang_info;  // the last record read
extern char lang_keys[255];
extern uint16_t lang_sz;  // 84 while open
extern bool lang_open;
extern lang_rec langs[LANG_SLOTS];
extern int lang_knt;        // filled slots, 0..25
extern int lang_next_indx;  // slot to fill next, 0..24, wrapping
extern int lang_indx;       // slot of the last item handed out

// When already open: 0, cache kept. Else opens and, whatever the status,
// empties the cache. Returns the status.
int16_t open_lang(const char* path);
int16_t close_lang();             // the cache keeps its content
int16_t get_lang(uint16_t item);  // Get Equal key 0 into lang_info; stores dmstatus
// The item from the cache, or read into the next slot. An entry among the ten
// slots to be overwritten next (or more than 15 behind) is copied forward first.
// An item not in the file: dmerror "Bad language_index:%d" (not fatal) and
// &lang_info unchanged. The pointer stays valid until its slot is filled again.
lang_rec* language_item(uint16_t item);
// Language 1 is "English". selector > 1: the 8-byte name slot; else an empty
// 10-byte text slot.
char* get_language(int language, int selector);
