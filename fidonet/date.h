// FidoNet date texts, as stored messages and packed messages carry them.
//
// Layer: fidonet/ includes base/ only.
#pragma once

// "%02d %s %2d  %02d:%02d:%02d" of day, month name ("Jan".."Dec", by month
// 1..12), the last two digits of year, hour, minute and second: 7 January
// 1992, 14:22:33 gives "07 Jan 92  14:22:33", 19 characters, so it fits a
// 20-byte field with its NUL. Every value is brought into its field's range
// first (month 1..12, the others 0..99), so the text is never longer.
// Returns a static buffer that the next call overwrites.
const char* make_fido_date(int day, int month, int year, int hour, int minute, int second);
