// Closing every data file of the database layer at once.
#pragma once

#include <cstdint>

// Closes the area, header, text, file-area, filebase, last-read and language
// files, in that order, open or not; returns the status of the last close.
// MSGINFO.CV is not touched.
int16_t close_databases();
