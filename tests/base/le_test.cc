/*
 * Checks base::LeCursor, which reads little-endian integers, fixed text fields and raw byte runs
 * from a buffer one after another, plus the put_le and get_le helpers; a cursor that reads past
 * the end returns zero values and stays failed for every later read.
 */
#include "base/le.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(LeCursor, ReadsFieldsInOrder) {
  // Traced layout: one byte, two bytes read low first as 0x1234, four bytes as 0x12345678, a
  // four-byte text field ending at its NUL, then two raw bytes, thirteen in all.
  const std::vector<uint8_t> bytes = {0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12,
                                      'A',  'B',  0,    'Z',  0xAA, 0xBB};
  base::LeCursor c(bytes);
  EXPECT_EQ(c.u8(), 0x7F);
  EXPECT_EQ(c.u16(), 0x1234);
  EXPECT_EQ(c.u32(), 0x12345678u);
  // fixed_text consumes all four bytes even though the text stops at the NUL after "AB".
  EXPECT_EQ(c.fixed_text(4), "AB");
  auto rest = c.bytes(2);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[1], 0xBB);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.remaining(), 0u);
}

TEST(LeCursor, FixedTextWithoutNulKeepsWholeField) {
  const std::vector<uint8_t> bytes = {'A', 'B', 'C'};
  base::LeCursor c(bytes);
  EXPECT_EQ(c.fixed_text(3), "ABC");
  EXPECT_TRUE(c.ok());
}

// Every read past the end answers zero, moves nothing and leaves the cursor failed.
TEST(LeCursor, OverrunFailsAndStaysFailed) {
  // u32 needs four bytes, so every buffer size from zero to three must fail it.
  for (std::size_t have = 0; have < 4; ++have) {
    SCOPED_TRACE(have);
    std::vector<uint8_t> bytes(have, 0xFF);
    base::LeCursor c(bytes);
    EXPECT_EQ(c.u32(), 0u);
    EXPECT_FALSE(c.ok());
    // The failed read leaves the position where it was.
    EXPECT_EQ(c.pos(), 0u);
    EXPECT_EQ(c.u8(), 0u);  // even a read that would fit fails afterwards
    EXPECT_TRUE(c.bytes(0).empty());
    EXPECT_EQ(c.fixed_text(0), "");
    EXPECT_FALSE(c.ok());
  }
}

TEST(LeCursor, SkipPastEndFails) {
  const std::vector<uint8_t> bytes = {1, 2};
  base::LeCursor c(bytes);
  // Skipping exactly to the end is allowed; one byte more fails.
  c.skip(2);
  EXPECT_TRUE(c.ok());
  c.skip(1);
  EXPECT_FALSE(c.ok());
}

TEST(Le, PutAndGetRoundTrip) {
  std::array<uint8_t, 4> b{};
  base::put_le16(b.data(), 0xBEEF);
  // The low byte is stored first.
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xBE);
  EXPECT_EQ(base::get_le16(b.data()), 0xBEEF);
  base::put_le32(b.data(), 0xDEADBEEF);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[3], 0xDE);
  EXPECT_EQ(base::get_le32(b.data()), 0xDEADBEEFu);
}

}  // namespace
