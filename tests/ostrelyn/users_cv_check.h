// Reads a USERS.CV record by the offsets of its layout table, independently of
// the users_rec struct, for the ostrelyn tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ostrelyn/ra_fixture.h"

namespace users_cv_check {

inline std::string text_at(const uint8_t* rec, std::size_t off, std::size_t size) {
  std::string s;
  for (std::size_t i = 0; i < size && rec[off + i] != 0; ++i) s += char(rec[off + i]);
  return s;
}

inline unsigned u16_at(const uint8_t* rec, std::size_t off) {
  return unsigned(rec[off]) | unsigned(rec[off + 1]) << 8;
}

inline uint32_t u32_at(const uint8_t* rec, std::size_t off) {
  return uint32_t(u16_at(rec, off)) | uint32_t(u16_at(rec, off + 2)) << 16;
}

// Expects the 880 bytes at rec to be the record of user u / x numbered number,
// field by field from the table; texts cut to size - 1, a NUL within every text
// field, and every byte outside the fields zero.
inline void expect_record(const uint8_t* rec, const ra_fixture::User& u,
                          const ra_fixture::UserXi& x, uint32_t number) {
  struct Text {
    std::size_t off, size;
    std::string want;
  } texts[] = {
      {0, 35, u.name},       {35, 35, x.handle},      {70, 25, u.location},
      {95, 15, u.password},  {110, 15, u.data_phone}, {125, 15, u.voice_phone},
      {140, 80, x.comment},  {220, 10, x.first_date}, {230, 10, x.birth_date},
      {240, 10, x.sub_date}, {250, 10, u.last_date},  {260, 6, u.last_time},
  };
  for (const Text& t : texts) {
    EXPECT_EQ(text_at(rec, t.off, t.size), t.want.substr(0, t.size - 1)) << "offset " << t.off;
    EXPECT_EQ(rec[t.off + t.size - 1], 0) << "unterminated at " << t.off;
    // The field is zero after its text.
    for (std::size_t i = std::min(t.want.size(), t.size - 1); i < t.size; ++i)
      EXPECT_EQ(rec[t.off + i], 0) << "offset " << t.off + i;
  }
  EXPECT_EQ(rec[567], x.screen_width);
  EXPECT_EQ(rec[568], u.screen_length & 0xFF);
  EXPECT_EQ(rec[569], u.group);
  EXPECT_EQ(rec[570], u.attr);
  EXPECT_EQ(rec[571], u.attr2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec[572 + i], u.flags[i]);
  EXPECT_EQ(rec[576], u.pwd_change);
  struct Word {
    std::size_t off;
    unsigned want;
  } words[] = {
      {592, u.security},    {594, uint16_t(u.credit - u.pending)},
      {598, u.msgs_posted}, {600, u.calls},
      {602, u.uploads},     {604, u.downloads},
      {608, u.upload_k},    {610, u.download_k},
      {612, u.today_k},     {614, u.elapsed},
  };
  for (const Word& w : words) EXPECT_EQ(u16_at(rec, w.off), w.want) << "offset " << w.off;
  EXPECT_EQ(u32_at(rec, 622), number);
  struct Gap {
    std::size_t off, size;
  } gaps[] = {{266, 301}, {577, 15}, {596, 2}, {606, 2}, {616, 6}, {626, 254}};
  for (const Gap& g : gaps)
    for (std::size_t i = 0; i < g.size; ++i) EXPECT_EQ(rec[g.off + i], 0) << "offset " << g.off + i;
}

}  // namespace users_cv_check
