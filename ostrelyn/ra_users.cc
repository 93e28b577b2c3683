/*
 * Decodes fixed-size RemoteAccess user records into ra_user and ra_userxi, at the offsets tabled
 * in the header. Every string goes through text and pas2c, every 16-bit integer through le16, and
 * single bytes are read directly.
 */
#include "ostrelyn/ra_users.h"

#include <algorithm>

#include "base/le.h"

namespace {

// The fixed-size record spans keep off + 2 inside the record for every offset used here.
uint16_t le16(std::span<const uint8_t> rec, std::size_t off) {
  return base::get_le16(rec.subspan(off, 2).data());
}

// The string whose length byte is at off and which holds at most max characters.
std::string text(std::span<const uint8_t> rec, std::size_t off, std::size_t max) {
  // max + 1 covers the length byte and the characters. For example, the name at 0 takes bytes
  // 0..35, and the location starts at 36.
  return pas2c(rec.subspan(off, max + 1));
}

}  // namespace

std::string pas2c(std::span<const uint8_t> field) {
  if (field.empty()) return {};
  // A length byte of 200 in a 36-byte field is cut to 35 characters.
  std::size_t len = std::min<std::size_t>(field[0], field.size() - 1);
  auto chars = field.subspan(1, len);
  auto end = std::find(chars.begin(), chars.end(), uint8_t{0});
  return std::string(chars.begin(), end);
}

ra_user decode_ra_user(std::span<const uint8_t, kUsersBbsRecSize> rec) {
  ra_user u;
  u.name = text(rec, 0, 35);
  u.location = text(rec, 36, 25);
  u.password = text(rec, 62, 15);
  u.data_phone = text(rec, 78, 12);
  u.voice_phone = text(rec, 91, 12);
  u.last_time = text(rec, 104, 5);
  u.last_date = text(rec, 110, 8);
  u.attr = rec[119];
  std::copy_n(rec.begin() + 120, 4, u.flags.begin());
  u.credit = le16(rec, 124);
  u.pending = le16(rec, 126);
  u.msgs_posted = le16(rec, 128);
  u.security = le16(rec, 132);
  u.calls = le16(rec, 134);
  u.uploads = le16(rec, 136);
  u.downloads = le16(rec, 138);
  u.upload_k = le16(rec, 140);
  u.download_k = le16(rec, 142);
  u.today_k = le16(rec, 144);
  u.elapsed = le16(rec, 146);
  u.screen_length = le16(rec, 148);
  u.pwd_change = rec[150];
  u.attr2 = rec[151];
  u.group = rec[152];
  // This is a record number, not a byte offset; the caller multiplies it by the USERSXI.BBS record
  // size.
  u.xi_index = le16(rec, 153);
  return u;
}

ra_userxi decode_ra_userxi(std::span<const uint8_t, kUsersXiRecSize> rec) {
  ra_userxi x;
  x.handle = text(rec, 0, 35);
  x.comment = text(rec, 36, 80);
  x.first_date = text(rec, 117, 8);
  x.birth_date = text(rec, 151, 8);
  x.sub_date = text(rec, 160, 8);
  x.screen_width = rec[169];
  return x;
}
