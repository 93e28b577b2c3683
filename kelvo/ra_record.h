// FILES.RA: the RemoteAccess file-area file, a sequence of 126-byte records,
// one per file area. Only the fields below are read.
//
//   offset  size  field
//   0       32    area name: length byte + up to 31 characters; empty = not in use
//   32      82    directory of the area's files: length byte + up to 81 characters
//   114     2     16-bit value (little-endian), copied into the file-area record
//   116     4     four bytes, copied into the file-area record
//   120     6     not read
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t kRaRecordSize = 126;
inline constexpr std::size_t kRaNameOffset = 0;
inline constexpr std::size_t kRaNameField = 32;
inline constexpr std::size_t kRaPathOffset = 32;
inline constexpr std::size_t kRaPathField = 82;
inline constexpr std::size_t kRaValueOffset = 114;
inline constexpr std::size_t kRaBytesOffset = 116;

// `radata`: the raw bytes of one FILES.RA record.
using ra_record = std::array<uint8_t, kRaRecordSize>;

// The fields of a record as the converter uses them.
struct ra_area {
  std::string name;  // pas2c of the name field, untrimmed
  std::string path;  // pas2c of the directory field, unchanged (a DOS path)
  uint16_t value114 = 0;
  std::array<uint8_t, 4> bytes116{};
};

// The text of a length-prefixed string held in field (length byte first). A
// length byte larger than the field can hold is cut to the field, so a damaged
// record never reads past it. Length 0 or an empty field gives "".
std::string pas2c(std::span<const uint8_t> field);

// Position of the first character of text that is neither a blank nor a tab
// (text.size() when there is none).
std::size_t strip_blanks(std::string_view text);

// text without blanks and tabs at both ends.
std::string trim_blanks(std::string_view text);

// Decodes the fields of one full record.
ra_area decode_ra_record(const ra_record& rec);

// Clears rec and reads the next record of f into it. False at the end of the
// file; a last record shorter than 126 bytes counts as the end.
bool read_ra_record(std::FILE* f, ra_record& rec);
