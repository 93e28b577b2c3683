// Closing every data file of the database layer at once.
#pragma once

#include <cstdint>

// Closes the area, header, text, file-area, filebase, last-read and language
// files, in that order, open or not; returns the status of the last close.
// MSGINFO.CV is not touched.
int16_t close_databases();

// Groups the writes of every open data file (MSGTXT.CV first, then MSGHDR.CV,
// then AREAINFO.CV at commit). Each returns the record-manager status.
int16_t begin_transaction();
int16_t end_transaction();
int16_t abort_transaction();
