/*
 * Tests of the FILES.RA helpers: pas2c turns a length-prefixed field into text, strip_blanks and
 * trim_blanks find and drop blanks and tabs, decode_ra_record pulls the name, path, 16-bit value
 * and four bytes out of a fixed record, and read_ra_record reads whole records from a stream.
 * make_record builds records at the offsets decode_ra_record is expected to read.
 */
#include "kelvo/ra_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One FILES.RA record with the fields the converter reads.
ra_record make_record(std::string_view name, std::string_view path, uint16_t value = 0,
                      std::array<uint8_t, 4> bytes = {}) {
  // Value-initialised, so every byte not set below is zero.
  ra_record r{};
  r[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), r.begin() + 1);
  r[32] = static_cast<uint8_t>(path.size());
  std::copy(path.begin(), path.end(), r.begin() + 33);
  // Low byte first: 0x1234 is stored as 0x34 at 114 and 0x12 at 115.
  r[114] = static_cast<uint8_t>(value & 0xFF);
  r[115] = static_cast<uint8_t>(value >> 8);
  std::copy(bytes.begin(), bytes.end(), r.begin() + 116);
  return r;
}

TEST(Pas2c, LengthPrefixedTexts) {
  const std::vector<uint8_t> field = {5, 'H', 'e', 'l', 'l', 'o', 'X', 'Y'};
  EXPECT_EQ(pas2c(field), "Hello");
  const std::vector<uint8_t> empty = {0, 'A', 'B'};
  EXPECT_EQ(pas2c(empty), "");
  EXPECT_EQ(pas2c({}), "");
}

TEST(Pas2c, LengthByteBeyondFieldIsCut) {
  const std::vector<uint8_t> field = {200, 'A', 'B', 'C'};
  // The length byte 200 is larger than the three bytes that follow, so only those are taken.
  EXPECT_EQ(pas2c(field), "ABC");
}

TEST(StripBlanks, FirstNonBlank) {
  struct Case {
    const char* text;
    std::size_t pos;
  } cases[] = {{"abc", 0}, {"  abc", 2}, {"\t \tx y", 3}, {"   ", 3}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(strip_blanks(c.text), c.pos) << c.text;
}

TEST(TrimBlanks, BothEnds) {
  EXPECT_EQ(trim_blanks("  Games \t"), "Games");
  EXPECT_EQ(trim_blanks("\t \t"), "");
  EXPECT_EQ(trim_blanks("Two words"), "Two words");
}

TEST(DecodeRaRecord, Fields) {
  ra_record r = make_record("  Games ", "C:\\FILES\\GAMES\\", 0x1234, {9, 8, 7, 6});
  ra_area a = decode_ra_record(r);
  EXPECT_EQ(a.name, "  Games ");
  EXPECT_EQ(a.path, "C:\\FILES\\GAMES\\");
  EXPECT_EQ(a.value114, 0x1234);
  EXPECT_EQ(a.bytes116, (std::array<uint8_t, 4>{9, 8, 7, 6}));
}

TEST(DecodeRaRecord, OverlongLengthsStayInTheirFields) {
  ra_record r{};
  r.fill('Z');
  r[0] = 255;
  r[32] = 255;
  ra_area a = decode_ra_record(r);
  // The name field holds 31 bytes after its length byte and the path field 81, so a length of 255
  // is cut to those sizes.
  EXPECT_EQ(a.name.size(), 31u);
  EXPECT_EQ(a.path.size(), 81u);
}

TEST(ReadRaRecord, ShortLastRecordIsTheEnd) {
  struct Case {
    std::size_t bytes;
    int records;
  } cases[] = {{0, 0}, {125, 0}, {126, 1}, {252, 2}, {300, 2}, {378, 3}};
  // Records are 126 bytes; a trailing part shorter than that is not returned, so 300 bytes give
  // two records and 125 give none.
  for (const auto& c : cases) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(f);
    std::vector<uint8_t> data(c.bytes, 'x');
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f.get());
    std::rewind(f.get());
    ra_record rec;
    int n = 0;
    while (read_ra_record(f.get(), rec)) ++n;
    EXPECT_EQ(n, c.records) << c.bytes;
  }
}

}  // namespace
