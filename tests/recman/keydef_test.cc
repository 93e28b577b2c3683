/*
 * Tests the recman key-image functions: image_from_key turns a key's value into a byte string and
 * key_from_image turns it back. The cases check exact images, round trips and that images compare
 * in the order the keys do. A create block holding a file spec and its keys must encode and parse
 * back to the same spec, and parsing must refuse every truncated length of it.
 */
#include "platform/recman/keydef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/recman/recman.h"

namespace {

using recman::KeyDef;
using recman::Segment;

// Every segment gets kKeyExtendedType added to its flags, and classify_segment derives the rest,
// such as the kind read back in CreateBlockRoundTrips, from offset, length, flags and type.
Segment seg(uint16_t offset, uint16_t length, uint16_t flags, uint8_t type) {
  Segment s;
  s.offset = offset;
  s.length = length;
  s.flags = static_cast<uint16_t>(flags | recman::kKeyExtendedType);
  s.type = type;
  recman::classify_segment(&s);
  return s;
}

// The key length is the sum of its segment lengths, for example 4 + 36 = 40 for the second key in
// CreateBlockRoundTrips. The flags are taken from the first segment, so segs must not be empty.
KeyDef key_of(std::vector<Segment> segs) {
  KeyDef k;
  for (const Segment& s : segs) k.length = static_cast<uint16_t>(k.length + s.length);
  k.flags = segs.front().flags;
  k.segments = std::move(segs);
  return k;
}

std::string image(const KeyDef& k, const std::vector<uint8_t>& value) {
  std::string out;
  recman::image_from_key(k, value.data(), &out);
  return out;
}

struct ImageCase {
  const char* name;
  std::vector<Segment> segs;
  std::vector<uint8_t> value;
  std::string image;
};

class ImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageTest, ImageAndBackAgain) {
  const ImageCase& c = GetParam();
  const KeyDef k = key_of(c.segs);
  const std::string img = image(k, c.value);
  EXPECT_EQ(img, c.image);
  // Filled with 0xEE so that any byte key_from_image fails to write shows up as a mismatch with
  // the value.
  std::vector<uint8_t> back(k.length, 0xEE);
  ASSERT_TRUE(recman::key_from_image(k, reinterpret_cast<const uint8_t*>(img.data()), img.size(),
                                     back.data()));
  EXPECT_EQ(back, c.value);
}

// Unsigned stores 256 low byte first, and the image puts it high byte first. Zstring drops
// everything after the first NUL. ZstringFull has no NUL in its value and gains one in the image.
// Signed (type 1) turns -1 into an image whose top bit is flipped. Segmented joins the images of
// its segments in order.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageTest,
    ::testing::Values(ImageCase{"Unsigned",
                                {seg(0, 2, 0, recman::kTypeUnsignedBinary)},
                                {0x00, 0x01},
                                std::string("\x01\x00", 2)},
                      ImageCase{"Zstring",
                                {seg(0, 5, 0, recman::kTypeZstring)},
                                {'A', 'B', 0, 0, 0},
                                std::string("AB\0", 3)},
                      ImageCase{"ZstringFull",
                                {seg(0, 3, 0, recman::kTypeZstring)},
                                {'A', 'B', 'C'},
                                std::string("ABC\0", 4)},
                      ImageCase{
                          "Signed", {seg(0, 2, 0, 1)}, {0xFF, 0xFF}, std::string("\x7F\xFF", 2)},
                      ImageCase{"Segmented",
                                {seg(0, 2, recman::kKeySegmented, recman::kTypeUnsignedBinary),
                                 seg(2, 3, 0, recman::kTypeZstring)},
                                {0x34, 0x12, 'x', 0, 0},
                                std::string("\x12\x34x\0", 4)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyspecTest, ImagesOrderAsTheKeysDo) {
  const KeyDef u = key_of({seg(0, 2, 0, recman::kTypeUnsignedBinary)});
  EXPECT_LT(image(u, {0xFF, 0x00}), image(u, {0x00, 0x01}));
  const KeyDef z = key_of({seg(0, 4, 0, recman::kTypeZstring)});
  EXPECT_LT(image(z, {'A', 'B', 'C', 0}), image(z, {'A', 'B', 'C', 'D'}));
  EXPECT_LT(image(z, {'A', 'B', 'C', 'D'}), image(z, {'a', 'b', 'c', 0}));
  const KeyDef s = key_of({seg(0, 2, 0, 1)});
  // -1 gives 7F FF and 0 gives 80 00, so the flipped sign bit keeps negatives first.
  EXPECT_LT(image(s, {0xFF, 0xFF}), image(s, {0x00, 0x00}));  // -1 < 0
  const KeyDef d = key_of({seg(0, 4, 0x0040, recman::kTypeZstring)});
  EXPECT_GT(image(d, {'A', 'B', 0, 0}), image(d, {'A', 'B', 'C', 0}));
}

TEST(KeyspecTest, CreateBlockRoundTrips) {
  recman::FileSpec spec;
  spec.record_length = 242;
  spec.page_size = 1024;
  spec.file_flags = recman::kFileCompressed;
  spec.keys.push_back(key_of({seg(0, 4, recman::kKeyModifiable, recman::kTypeUnsignedBinary)}));
  spec.keys.push_back(key_of(
      {seg(4, 4, recman::kKeySegmented | recman::kKeyDuplicates, recman::kTypeUnsignedBinary),
       seg(8, 36, recman::kKeyDuplicates, recman::kTypeZstring)}));
  const auto block = recman::encode_create_block(spec);
  // 16 bytes for the file plus 16 for each of the three segments across both keys.
  ASSERT_EQ(block.size(), 16u + 3 * 16u);
  recman::FileSpec back;
  ASSERT_EQ(recman::parse_create_block(block.data(), block.size(), &back), 0);
  EXPECT_EQ(back.record_length, 242);
  EXPECT_EQ(back.page_size, 1024);
  EXPECT_TRUE(back.compressed());
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_FALSE(back.keys[0].duplicates());
  EXPECT_TRUE(back.keys[0].modifiable());
  EXPECT_TRUE(back.keys[1].duplicates());
  ASSERT_EQ(back.keys[1].segments.size(), 2u);
  EXPECT_EQ(back.keys[1].length, 40);
  EXPECT_EQ(back.keys[1].segments[1].offset, 8);
  EXPECT_EQ(back.keys[1].segments[1].kind, recman::SegmentKind::kZstring);
  // Every truncation of the block is refused, never read past.
  for (std::size_t n = 0; n < block.size(); ++n) {
    recman::FileSpec s;
    EXPECT_EQ(recman::parse_create_block(block.data(), n, &s), recman::kDataBufferTooShort) << n;
  }
}

}  // namespace
