// How a record of a compressed file is stored: message headers and their kind
// are mostly zero-padded name fields, so runs of zeros are stored as a count.
//
// A packed record, by its first byte:
//   (none)  the record is all zeros
//   0x00    the record's bytes follow as they stand
//   0x01    the record's bytes follow with every run of zeros as 0x00 and the
//           run's length (1-255; a longer run is several)
// Either way the record's trailing zeros are left out. The smaller form is
// written, so a record never takes more than one byte beyond its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace recman {

// Appends the packed form of rec (len bytes) to out, which is cleared first.
void pack_record(const uint8_t* rec, std::size_t len, std::string* out);

// Unpacks blob (n bytes) into rec, record_length bytes, zero-filling what the
// blob leaves out. False for a blob of no known form or one that unpacks to
// more than record_length bytes; rec is then all zeros.
bool unpack_record(const uint8_t* blob, std::size_t n, uint8_t* rec, std::size_t record_length);

}  // namespace recman
