// The file specification of a record-manager file and the sort images of its
// keys: pure functions, no SQLite.
//
// Create block (little-endian), as handed to Create:
//
//   OFFSET SIZE DESCRIPTION (file specification, 16 bytes)
//        0    2 record length
//        2    2 page size
//        4    2 number of keys
//        6    4 reserved
//       10    2 file flags (0x0008 = data compression)
//       12    2 reserved
//       14    2 preallocation
//
//   then, 16 bytes per key segment, the segments of key 0, then key 1, ...:
//
//   OFFSET SIZE DESCRIPTION
//        0    2 position in the record, counting from 1
//        2    2 length
//        4    2 key flags (0x0001 duplicates, 0x0002 modifiable, 0x0004 binary,
//               0x0010 another segment follows, 0x0040 descending,
//               0x0100 extended type)
//        6    4 reserved
//       10    1 extended type (11 zstring, 14 unsigned binary, 1 integer, 0 string)
//       11    1 null value
//       12    2 reserved
//       14    1 manual key number
//       15    1 ACS number
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recman {

inline constexpr std::size_t kFileSpecSize = 16;
inline constexpr std::size_t kSegmentSpecSize = 16;
inline constexpr std::size_t kMaxKeys = 119;
inline constexpr std::size_t kMaxKeyLength = 255;

// How a segment's bytes become its sort image.
enum class SegmentKind : uint8_t {
  kRaw,       // bytes as they stand
  kUnsigned,  // little-endian unsigned integer: bytes reversed
  kSigned,    // little-endian two's complement: bytes reversed, sign bit flipped
  kZstring,   // bytes up to the first NUL, then one 0x00
};

struct Segment {
  uint16_t offset = 0;  // from 0
  uint16_t length = 0;
  uint16_t flags = 0;
  uint8_t type = 0;  // extended type as given
  SegmentKind kind = SegmentKind::kRaw;
  bool descending = false;
};

struct KeyDef {
  std::vector<Segment> segments;
  uint16_t flags = 0;   // flags of the first segment
  uint16_t length = 0;  // bytes of the key value: the segments' lengths summed
  bool duplicates() const;
  bool modifiable() const;
};

struct FileSpec {
  uint16_t record_length = 0;
  uint16_t page_size = 0;
  uint16_t file_flags = 0;
  std::vector<KeyDef> keys;
  bool compressed() const;
};

// Parses a Create block of len bytes. Returns 0, or the status: 22 when the
// block is shorter than its keys need, 28 for a record length of 0, 29 for a key
// segment outside the record or a key longer than 255 bytes, 25 for more keys
// than the engine takes.
int16_t parse_create_block(const uint8_t* block, std::size_t len, FileSpec* spec);

// Encodes spec as a Create block (the inverse of parse_create_block).
std::vector<uint8_t> encode_create_block(const FileSpec& spec);

// Derives kind and descending of seg from its flags and type.
void classify_segment(Segment* seg);

// Appends to out the sort image of key taken from a record of
// spec.record_length bytes.
void image_from_record(const KeyDef& key, const uint8_t* record, std::string* out);

// Appends to out the sort image of a key value (the key's segments side by side,
// key.length bytes), as a caller puts it into the key buffer.
void image_from_key(const KeyDef& key, const uint8_t* value, std::string* out);

// Copies the key value of key out of a record into out (key.length bytes).
void key_from_record(const KeyDef& key, const uint8_t* record, uint8_t* out);

// Rebuilds the key value (key.length bytes) from a sort image; zstring segments
// come back NUL-padded. Returns false when the image does not fit the key.
bool key_from_image(const KeyDef& key, const uint8_t* image, std::size_t len, uint8_t* out);

// A key whose value can be the row's id: one ascending segment of a 2- or
// 4-byte integer, signed or unsigned, without the null-value or
// alternate-collation flags. Its sort image orders as its value does.
bool integer_key(const KeyDef& key);

// The key that names the rows of a file of spec (see datafile.h): the first
// unique integer key, else the first integer key with duplicates; -1 when
// there is none.
int rowid_key_of(const FileSpec& spec);

// The value of an integer key (integer_key) from its sort image of
// key.length bytes, and back.
int64_t value_from_image(const KeyDef& key, const uint8_t* image);
void image_from_value(const KeyDef& key, int64_t value, std::string* out);

}  // namespace recman
