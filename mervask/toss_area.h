// Which area a tossed message goes to: the echo tag looked up (or created)
// in AREAINFO.CV, or the netmail area. Lookups are kept for the packet being
// tossed, so each area is read once per packet.
#pragma once

#include <cstdint>

#include "bfiles/areas.h"

// The area a tossed message goes to: its number (0: none) and its pass-through
// flag (the area record's forward_only; for netmail that of the netmail area).
struct toss_area {
  uint32_t number = 0;
  bool pass_through = false;
};

// Links a newly created "BINKLEY" or "C_ECHO" area starts with: the two
// upstream nodes those echo lists come from. Every other new area starts
// without links.
inline constexpr area_link kPresetUplinks[2] = {{1, 1, 100}, {1, 1, 101}};

// Looks an echo tag up (get_net_areas). Found: key 0 becomes the current key
// path, and the area with the record's flag is answered. Not found: area 0.
// Other statuses are reported ("Error on get net_areas") and answer area 0.
toss_area getarea(const char* tag);

// Adds an echomail area for tag, numbered one above the highest, with tag as
// name and echo tag (kPresetUplinks for "BINKLEY" and "C_ECHO"). A failed
// insert is reported as "Could not add AREA": fatally, except for status 5 (the
// tag is another area's name), after which the tosser treats the message as a
// bad echo. Answers the insert status; the new record stays in areas_info.
int16_t create_area(const char* tag);

// Forgets the areas looked up for the previous packet. Inside a packet's
// transaction nobody else changes them, and the counters they carry are not
// used, so one lookup per area and packet is enough.
void forget_packet_areas();

// The area of an echomail message with tag, areas_info holding its record;
// with `create` an unknown tag gets a new area (logged, not pass-through).
// Area 0 when it is unknown and not created.
toss_area echo_area(const char* tag, bool create);

// The netmail area (number), with areas_info holding its record when it
// exists; its flag is the record's (not pass-through when the record is
// missing).
toss_area netmail_area(uint32_t number);
