/*
 * Converts between the Create block and a FileSpec, and between a key's value as it sits in a
 * record or key buffer and its sort image, whose bytewise order follows the key's order.
 * classify_segment fixes each segment's kind and direction while parsing. append_segment_image
 * builds the image one segment at a time, and key_from_image reverses that work. The integer-key
 * helpers choose the key that can name rows, and map its image to an int64 and back.
 */
#include "platform/recman/keydef.h"

#include <cstring>

#include "base/le.h"
#include "platform/recman/status.h"

namespace recman {
namespace {

constexpr uint16_t kKeyBinary = 0x0004;
constexpr uint16_t kKeyNullValue = 0x0008;
constexpr uint16_t kKeyAltCollation = 0x0020;
constexpr uint16_t kKeyDescending = 0x0040;
constexpr uint8_t kTypeString = 0;
constexpr uint8_t kTypeInteger = 1;

uint16_t get_u16(const uint8_t* p) {
  return base::get_le16(p);
}

void put_u16(uint8_t* p, uint16_t v) {
  base::put_le16(p, v);
}

// start marks where this segment's image begins, so a descending segment inverts only its own
// bytes, including a zstring's closing 0x00, which becomes 0xFF. Example with a signed 2-byte
// segment: -1 is stored FF FF, reversed to FF FF, then sign-flipped to 7F FF. The value 1 is
// stored 01 00 and becomes 80 01, so -1 sorts first.
void append_segment_image(const Segment& seg, const uint8_t* bytes, std::string* out) {
  const std::size_t start = out->size();
  switch (seg.kind) {
    case SegmentKind::kRaw:
      out->append(reinterpret_cast<const char*>(bytes), seg.length);
      break;
    case SegmentKind::kUnsigned:
    case SegmentKind::kSigned:
      // Counting down with i-- > 0 copies nothing for length 0 and never wraps.
      for (std::size_t i = seg.length; i-- > 0;) out->push_back(static_cast<char>(bytes[i]));
      // The length guard keeps an empty segment from indexing past the string.
      if (seg.kind == SegmentKind::kSigned && seg.length > 0) (*out)[start] ^= '\x80';
      break;
    case SegmentKind::kZstring: {
      const void* nul = std::memchr(bytes, 0, seg.length);
      // Without a NUL all length bytes are taken. The 0x00 pushed after them makes a string sort
      // before any longer string it prefixes.
      const std::size_t n = nul ? static_cast<const uint8_t*>(nul) - bytes : seg.length;
      out->append(reinterpret_cast<const char*>(bytes), n);
      out->push_back('\0');
      break;
    }
  }
  if (seg.descending) {
    for (std::size_t i = start; i < out->size(); ++i) (*out)[i] = static_cast<char>(~(*out)[i]);
  }
}

}  // namespace

bool KeyDef::duplicates() const {
  return flags & kKeyDuplicates;
}
bool KeyDef::modifiable() const {
  return flags & kKeyModifiable;
}
bool FileSpec::compressed() const {
  return file_flags & kFileCompressed;
}

void classify_segment(Segment* seg) {
  seg->descending = seg->flags & kKeyDescending;
  if (seg->flags & kKeyExtendedType) {
    switch (seg->type) {
      case kTypeUnsignedBinary:
        seg->kind = SegmentKind::kUnsigned;
        break;
      case kTypeInteger:
        seg->kind = SegmentKind::kSigned;
        break;
      case kTypeZstring:
        seg->kind = SegmentKind::kZstring;
        break;
      case kTypeString:
      default:
        // Types without an ordering of their own here compare byte by byte.
        seg->kind = SegmentKind::kRaw;
        break;
    }
  } else {
    // Without an extended type, only the binary flag matters: a little-endian unsigned integer, or
    // raw bytes.
    seg->kind = (seg->flags & kKeyBinary) ? SegmentKind::kUnsigned : SegmentKind::kRaw;
  }
}

// The spec is built in a local and handed out only on success, so a failing block leaves *spec as
// it was. Segments of one key are read for as long as kKeySegmented says another follows.
int16_t parse_create_block(const uint8_t* block, std::size_t len, FileSpec* spec) {
  if (block == nullptr || len < kFileSpecSize) return kDataBufferTooShort;
  FileSpec s;
  s.record_length = get_u16(block + 0);
  s.page_size = get_u16(block + 2);
  const uint16_t nkeys = get_u16(block + 4);
  s.file_flags = get_u16(block + 10);
  if (s.record_length == 0) return kInvalidRecordLength;
  if (nkeys > kMaxKeys) return kCreateFailed;
  std::size_t at = kFileSpecSize;
  for (uint16_t k = 0; k < nkeys; ++k) {
    KeyDef key;
    for (;;) {
      if (len < at + kSegmentSpecSize) return kDataBufferTooShort;
      if (key.segments.size() >= kMaxKeyLength) return kInvalidKeyLength;
      const uint8_t* p = block + at;
      at += kSegmentSpecSize;
      Segment seg;
      const uint16_t position = get_u16(p + 0);
      seg.length = get_u16(p + 2);
      seg.flags = get_u16(p + 4);
      seg.type = p[10];
      // The sum is done in uint32_t so it cannot wrap. Example with record length 15: position 10
      // and length 6 end at byte 15 and pass, while length 7 ends at 16 and fails.
      if (position == 0 || seg.length == 0 ||
          static_cast<uint32_t>(position) - 1 + seg.length > s.record_length) {
        return kInvalidKeyLength;
      }
      seg.offset = static_cast<uint16_t>(position - 1);
      classify_segment(&seg);
      // The key's flags, such as duplicates and modifiable, come from its first segment only.
      if (key.segments.empty()) key.flags = seg.flags;
      key.length = static_cast<uint16_t>(key.length + seg.length);
      if (key.length > kMaxKeyLength) return kInvalidKeyLength;
      key.segments.push_back(seg);
      if (!(seg.flags & kKeySegmented)) break;
    }
    s.keys.push_back(std::move(key));
  }
  *spec = std::move(s);
  return kOk;
}

std::vector<uint8_t> encode_create_block(const FileSpec& spec) {
  std::vector<uint8_t> block(kFileSpecSize);
  put_u16(&block[0], spec.record_length);
  put_u16(&block[2], spec.page_size);
  put_u16(&block[4], static_cast<uint16_t>(spec.keys.size()));
  put_u16(&block[10], spec.file_flags);
  for (const KeyDef& key : spec.keys) {
    for (std::size_t i = 0; i < key.segments.size(); ++i) {
      const Segment& seg = key.segments[i];
      uint8_t p[kSegmentSpecSize] = {};
      put_u16(p + 0, static_cast<uint16_t>(seg.offset + 1));
      put_u16(p + 2, seg.length);
      uint16_t flags = seg.flags;
      // The segmented bit is rewritten from the segment's place in the vector, whatever seg.flags
      // held.
      if (i + 1 < key.segments.size()) {
        flags |= kKeySegmented;
      } else {
        flags &= static_cast<uint16_t>(~kKeySegmented);
      }
      put_u16(p + 4, flags);
      p[10] = seg.type;
      block.insert(block.end(), p, p + kSegmentSpecSize);
    }
  }
  return block;
}

void image_from_record(const KeyDef& key, const uint8_t* record, std::string* out) {
  for (const Segment& seg : key.segments) append_segment_image(seg, record + seg.offset, out);
}

// A key buffer holds the segments side by side, so value moves on by each segment's length.
void image_from_key(const KeyDef& key, const uint8_t* value, std::string* out) {
  for (const Segment& seg : key.segments) {
    append_segment_image(seg, value, out);
    value += seg.length;
  }
}

void key_from_record(const KeyDef& key, const uint8_t* record, uint8_t* out) {
  for (const Segment& seg : key.segments) {
    std::memcpy(out, record + seg.offset, seg.length);
    out += seg.length;
  }
}

// A zstring segment ends at the first byte that un-inverts to zero, and it fails without one or
// when its text outruns the segment. Other kinds need length bytes, written back reversed for
// integers. The result is true only when the image is used up exactly.
bool key_from_image(const KeyDef& key, const uint8_t* image, std::size_t len, uint8_t* out) {
  std::size_t at = 0;
  for (const Segment& seg : key.segments) {
    const uint8_t flip = seg.descending ? 0xFF : 0x00;
    if (seg.kind == SegmentKind::kZstring) {
      std::size_t n = 0;
      while (at + n < len && (image[at + n] ^ flip) != 0) ++n;
      if (at + n >= len || n > seg.length) return false;
      for (std::size_t i = 0; i < n; ++i) out[i] = image[at + i] ^ flip;
      std::memset(out + n, 0, seg.length - n);
      at += n + 1;
    } else {
      if (at + seg.length > len) return false;
      for (std::size_t i = 0; i < seg.length; ++i) {
        const uint8_t b = image[at + i] ^ flip;
        if (seg.kind == SegmentKind::kRaw) {
          out[i] = b;
        } else {
          out[seg.length - 1 - i] = b;
        }
      }
      // The last output byte is the little-endian most significant one, which holds the flipped
      // sign bit.
      if (seg.kind == SegmentKind::kSigned) out[seg.length - 1] ^= 0x80;
      at += seg.length;
    }
    out += seg.length;
  }
  return at == len;
}

bool integer_key(const KeyDef& key) {
  if (key.segments.size() != 1) return false;
  const Segment& seg = key.segments[0];
  return (seg.kind == SegmentKind::kUnsigned || seg.kind == SegmentKind::kSigned) &&
         (seg.length == 2 || seg.length == 4) && !seg.descending &&
         !(seg.flags & (kKeyNullValue | kKeyAltCollation));
}

// A unique integer key returns at once. Otherwise the first integer key with duplicates is kept as
// the fallback.
int rowid_key_of(const FileSpec& spec) {
  int with_duplicates = -1;
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    if (!integer_key(spec.keys[k])) continue;
    if (!spec.keys[k].duplicates()) return static_cast<int>(k);
    if (with_duplicates < 0) with_duplicates = static_cast<int>(k);
  }
  return with_duplicates;
}

int64_t value_from_image(const KeyDef& key, const uint8_t* image) {
  const Segment& seg = key.segments[0];
  uint64_t u = 0;
  // The image is read big-endian. Example: signed 2-byte 80 01 gives u = 32769, and subtracting
  // 32768 yields 1.
  for (std::size_t i = 0; i < seg.length; ++i) u = u << 8 | image[i];
  if (seg.kind != SegmentKind::kSigned) return static_cast<int64_t>(u);
  // The image's sign bit is flipped: it counts from the lowest value up.
  return static_cast<int64_t>(u) - (int64_t{1} << (8 * seg.length - 1));
}

void image_from_value(const KeyDef& key, int64_t value, std::string* out) {
  const Segment& seg = key.segments[0];
  uint64_t u = static_cast<uint64_t>(value);
  // This inverts value_from_image. For -1 the sum wraps to ...7FFF, and the loop emits only the
  // low length bytes, 7F FF.
  if (seg.kind == SegmentKind::kSigned) u += uint64_t{1} << (8 * seg.length - 1);
  for (std::size_t i = seg.length; i-- > 0;) out->push_back(static_cast<char>(u >> (8 * i)));
}

}  // namespace recman
