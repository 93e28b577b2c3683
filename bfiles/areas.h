// AREAINFO.CV: the message areas, one record per area.
//
// areas_rec, 2004 bytes, little-endian, texts NUL-terminated within their field:
//   offset  size  field
//        0     4  area_number    unsigned 32-bit; key 0
//        4    50  area_name      key 1
//       54    30  echo_tag       AREA tag of FidoNet messages; key 2
//       84     1  forward_only   non-zero: pass-through, forwarded but not stored
//       85  1530  links          255 x (zone, net, node) u16; ends at the first zone 0
//     1615    80  area_text      the seeded local area has a single space
//     1695     1  area_flags     0x08 local, 0x20 echomail
//     1696   261  (unused)       zero in new records, carried by updates
//     1957     4  first_msg      lowest message number stored (0 = none yet)
//     1961     4  last_msg       highest message number stored
//     1965     4  msg_count      messages stored
//     1969    31  (unused)
//     2000     4  high_water     last message exported by the scan
//
// Keys, all unique and modifiable: 0 area_number (unsigned binary), 1 area_name
// (zstring), 2 echo_tag (zstring).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct area_link {
  uint16_t zone;
  uint16_t net;
  uint16_t node;
};

struct areas_rec {
  uint32_t area_number;
  char area_name[50];
  char echo_tag[30];
  uint8_t forward_only;
  area_link links[255];
  char area_text[80];
  uint8_t area_flags;
  uint8_t unused_1696[261];
  uint32_t first_msg;
  uint32_t last_msg;
  uint32_t msg_count;
  uint8_t unused_1969[31];
  uint32_t high_water;
};
#pragma pack(pop)

static_assert(sizeof(area_link) == 6);
static_assert(sizeof(areas_rec) == 2004);
static_assert(offsetof(areas_rec, area_number) == 0);
static_assert(offsetof(areas_rec, area_name) == 4);
static_assert(offsetof(areas_rec, echo_tag) == 54);
static_assert(offsetof(areas_rec, forward_only) == 84);
static_assert(offsetof(areas_rec, links) == 85);
static_assert(offsetof(areas_rec, area_text) == 1615);
static_assert(offsetof(areas_rec, area_flags) == 1695);
static_assert(offsetof(areas_rec, unused_1696) == 1696);
static_assert(offsetof(areas_rec, first_msg) == 1957);
static_assert(offsetof(areas_rec, last_msg) == 1961);
static_assert(offsetof(areas_rec, msg_count) == 1965);
static_assert(offsetof(areas_rec, unused_1969) == 1969);
static_assert(offsetof(areas_rec, high_water) == 2000);

inline constexpr uint8_t AREA_FLAG_LOCAL = 0x08;
inline constexpr uint8_t AREA_FLAG_ECHOMAIL = 0x20;
inline constexpr int AREA_MAX_LINKS = 255;

// The layer's state for this file. Every read fills areas_info, every write
// takes it; callers read and change fields straight in it.
extern unsigned char areas_pos[128];
extern areas_rec areas_info;
extern char areas_keys[255];  // key buffer (the record manager may fill up to 255)
extern uint16_t areas_sz;     // 2004 while open
extern bool areas_open;

// All return the record-manager status; those marked * also store it in dmstatus.
int16_t open_areas(const char* path);  // 0 at once when already open
int16_t close_areas();                 // clears the open flag whatever the status
// Creates (replacing) and seeds the file with area 1 "Local Messages"; leaves it
// open. A failed reopen is a fatal dmerror ("Open area"). Returns the open status.
int16_t create_areas(const char* path);
int16_t get_areas(uint32_t area_number, uint8_t report);  // * Get Equal key 0
int16_t get_first_areas();                                // * Get First key 0
int16_t get_next_areas(uint32_t area_number);             // * Get Greater key 0
int16_t get_previous_areas(uint32_t area_number);         // * Get Less Than key 0
int16_t get_net_areas(const char* echo_tag);              // * Get Equal key 2
int16_t get_first_net_areas();                            // * Get First key 2
int16_t get_next_net_areas();                             // * Get Next key 2
// * Get Last key 0; *area_number = areas_info.area_number whatever the status.
int16_t get_last_net_areas(uint32_t* area_number);
int16_t update_net_areas();  // * Update of areas_info on key 2
int16_t add_areas();         // * Insert of areas_info; 5 when number, name or tag is taken
// * Makes key 0 the current key path on the same record (Get Position + Get Direct).
int16_t set_key_to_areanumber();
int16_t update_areas(const areas_rec& rec);  // * copies rec into areas_info; Update key 0
