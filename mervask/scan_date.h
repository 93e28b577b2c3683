// The date text of a stored message as it goes out in a packet.
#pragma once

#include <cstddef>

#include "bfiles/header.h"

// Writes the export date text "%02d %3s %02d  %02d:%02d:%02d" of h (day, month
// name, last two digits of the year, hour, minute, second) into out (room for
// size bytes). False, with out empty, when msg_month is not 1..12.
bool make_scan_date(const header_rec& h, char* out, std::size_t size);
