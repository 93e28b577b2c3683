/*
 * Tests the decoding of RemoteAccess USERS.BBS and USERSXI.BBS records. pas2c turns a
 * length-prefixed field into text, bounded by the field's own size and ended early by a NUL.
 * decode_ra_user and decode_ra_userxi apply it, together with little-endian 16-bit reads, at fixed
 * offsets within fixed-size record spans.
 */
#include "ostrelyn/ra_users.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ostrelyn/ra_fixture.h"

namespace {

// Taking the vector by value lets each case's brace list become a field without a named variable.
std::string pas(std::vector<uint8_t> field) {
  return pas2c(field);
}

TEST(Pas2c, TurnsLengthPrefixedFieldsIntoText) {
  struct Case {
    std::vector<uint8_t> field;
    std::string want;
  } cases[] = {
      {{0, 'a', 'b', 'c'}, ""},
      {{3, 'a', 'b', 'c'}, "abc"},
      {{2, 'a', 'b', 'c'}, "ab"},
      {{255, 'a', 'b', 'c'}, "abc"},         // length byte beyond the field: cut to the field
      {{3, 'a', 0, 'c'}, "a"},               // a NUL ends the text
      {{0x80 | 2, 0x80, 0xFF}, "\x80\xFF"},  // unsigned length, any byte kept
      {{}, ""},
      {{5}, ""},
  };
  // An empty field gives empty text, and so does a length byte with no bytes after it ({5}),
  // because the text is cut to what the field holds.
  for (const auto& c : cases) EXPECT_EQ(pas(c.field), c.want);
}

TEST(DecodeRaUser, ReadsEveryFieldAtItsOffset) {
  // The record starts as zeros, so any text field the test does not set decodes as empty.
  std::vector<uint8_t> rec(kUsersBbsRecSize, 0);
  auto put = [&](std::size_t off, std::string s) {
    rec[off] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), rec.begin() + long(off) + 1);
  };
  put(0, "Name");
  put(36, "Loc");
  put(62, "Pw");
  put(78, "Data");
  put(91, "Voice");
  put(104, "10:00");
  put(110, "12-31-99");
  rec[119] = 0xA1;
  for (int i = 0; i < 4; ++i) rec[120 + i] = uint8_t(0xB0 + i);
  // Sixteen-bit fields at 124..148 (130 is not read), each 0x0100 * k + offset.
  const std::size_t offs[] = {124, 126, 128, 132, 134, 136, 138, 140, 142, 144, 146, 148};
  for (std::size_t k = 0; k < std::size(offs); ++k) {
    // Low byte is the offset and high byte is k + 1. For example, the field at 124 reads 0x017C
    // and the field at 148 reads 0x0C94.
    rec[offs[k]] = uint8_t(offs[k]);
    rec[offs[k] + 1] = uint8_t(k + 1);
  }
  // Bytes 130 and 131 are filled with 0xFF; no field reads them, so no value should pick them up.
  rec[130] = rec[131] = 0xFF;
  rec[150] = 0xC1;
  rec[151] = 0xC2;
  rec[152] = 0xC3;
  // Stored low byte first, so these bytes read as 0xF234, with the top bit set.
  rec[153] = 0x34;
  rec[154] = 0xF2;

  ra_user u = decode_ra_user(std::span<const uint8_t, kUsersBbsRecSize>(rec.data(), rec.size()));
  EXPECT_EQ(u.name, "Name");
  EXPECT_EQ(u.location, "Loc");
  EXPECT_EQ(u.password, "Pw");
  EXPECT_EQ(u.data_phone, "Data");
  EXPECT_EQ(u.voice_phone, "Voice");
  EXPECT_EQ(u.last_time, "10:00");
  EXPECT_EQ(u.last_date, "12-31-99");
  EXPECT_EQ(u.attr, 0xA1);
  EXPECT_EQ(u.flags, (std::array<uint8_t, 4>{0xB0, 0xB1, 0xB2, 0xB3}));
  const uint16_t got[] = {u.credit,     u.pending, u.msgs_posted, u.security,
                          u.calls,      u.uploads, u.downloads,   u.upload_k,
                          u.download_k, u.today_k, u.elapsed,     u.screen_length};
  for (std::size_t k = 0; k < std::size(offs); ++k)
    EXPECT_EQ(got[k], uint16_t((k + 1) << 8 | offs[k])) << "field at " << offs[k];
  EXPECT_EQ(u.pwd_change, 0xC1);
  EXPECT_EQ(u.attr2, 0xC2);
  EXPECT_EQ(u.group, 0xC3);
  EXPECT_EQ(u.xi_index, 0xF234);  // unsigned
}

TEST(DecodeRaUser, OversizedLengthBytesStayInsideTheirFields) {
  ra_fixture::User f;
  std::vector<uint8_t> rec = ra_fixture::users_bbs(f);
  rec[0] = 255;   // name: 35 characters at most
  // The last-time field already holds "12:34". Capped at 5 bytes, its text stops before last_date
  // at offset 110.
  rec[104] = 40;  // last time: 5 at most
  for (int i = 1; i <= 35; ++i) rec[std::size_t(i)] = 'N';
  ra_user u = decode_ra_user(std::span<const uint8_t, kUsersBbsRecSize>(rec.data(), rec.size()));
  EXPECT_EQ(u.name, std::string(35, 'N'));
  // The neighbouring fields decode as the fixture wrote them, so the capped lengths did not spill
  // into them.
  EXPECT_EQ(u.location, f.location);
  EXPECT_EQ(u.last_time, "12:34");
  EXPECT_EQ(u.last_date, f.last_date);
}

TEST(DecodeRaUserxi, ReadsEveryFieldAtItsOffset) {
  ra_fixture::UserXi f;
  // 80 characters fill the comment field completely. Its text must end just before first_date at
  // offset 117.
  f.comment = std::string(80, 'c');
  std::vector<uint8_t> rec = ra_fixture::usersxi_bbs(f);
  ra_userxi x = decode_ra_userxi(std::span<const uint8_t, kUsersXiRecSize>(rec.data(), rec.size()));
  EXPECT_EQ(x.handle, f.handle);
  EXPECT_EQ(x.comment, f.comment);
  EXPECT_EQ(x.first_date, f.first_date);
  EXPECT_EQ(x.birth_date, f.birth_date);
  EXPECT_EQ(x.sub_date, f.sub_date);
  EXPECT_EQ(x.screen_width, 80);
}

}  // namespace
