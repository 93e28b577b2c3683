// Builders of RemoteAccess user-base records for the ostrelyn tests: each field
// is written at its offset in the published record layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ra_fixture {

struct User {
  std::string name = "John Doe", location = "Springfield", password = "SECRET",
              data_phone = "555-0100", voice_phone = "555-0101", last_time = "12:34",
              last_date = "01-02-95";
  uint8_t attr = 0x81;
  uint8_t flags[4] = {1, 2, 3, 4};
  uint16_t credit = 500, pending = 20, msgs_posted = 17, security = 100, calls = 42, uploads = 3,
           downloads = 9, upload_k = 1234, download_k = 4321, today_k = 77, elapsed = 33,
           screen_length = 0x0118;
  uint8_t pwd_change = 5, attr2 = 0x42, group = 7;
  uint16_t xi_index = 0;
};

struct UserXi {
  std::string handle = "Jay", comment = "A fine caller", first_date = "12-25-94",
              birth_date = "07-04-70", sub_date = "01-01-96";
  uint8_t screen_width = 80;
};

inline void put_string(std::vector<uint8_t>& rec, std::size_t off, const std::string& s) {
  rec[off] = static_cast<uint8_t>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) rec[off + 1 + i] = static_cast<uint8_t>(s[i]);
}

inline void put16(std::vector<uint8_t>& rec, std::size_t off, uint16_t v) {
  rec[off] = static_cast<uint8_t>(v & 0xFF);
  rec[off + 1] = static_cast<uint8_t>(v >> 8);
}

// One 158-byte USERS.BBS record. The bytes no field covers are 0xEE, so a
// reader that strays from the fields shows up.
inline std::vector<uint8_t> users_bbs(const User& u) {
  std::vector<uint8_t> r(158, 0xEE);
  put_string(r, 0, u.name);
  put_string(r, 36, u.location);
  put_string(r, 62, u.password);
  put_string(r, 78, u.data_phone);
  put_string(r, 91, u.voice_phone);
  put_string(r, 104, u.last_time);
  put_string(r, 110, u.last_date);
  r[119] = u.attr;
  for (int i = 0; i < 4; ++i) r[120 + i] = u.flags[i];
  put16(r, 124, u.credit);
  put16(r, 126, u.pending);
  put16(r, 128, u.msgs_posted);
  put16(r, 132, u.security);
  put16(r, 134, u.calls);
  put16(r, 136, u.uploads);
  put16(r, 138, u.downloads);
  put16(r, 140, u.upload_k);
  put16(r, 142, u.download_k);
  put16(r, 144, u.today_k);
  put16(r, 146, u.elapsed);
  put16(r, 148, u.screen_length);
  r[150] = u.pwd_change;
  r[151] = u.attr2;
  r[152] = u.group;
  put16(r, 153, u.xi_index);
  return r;
}

// One 253-byte USERSXI.BBS record, unused bytes 0xEE.
inline std::vector<uint8_t> usersxi_bbs(const UserXi& x) {
  std::vector<uint8_t> r(253, 0xEE);
  put_string(r, 0, x.handle);
  put_string(r, 36, x.comment);
  put_string(r, 117, x.first_date);
  put_string(r, 151, x.birth_date);
  put_string(r, 160, x.sub_date);
  r[169] = x.screen_width;
  return r;
}

}  // namespace ra_fixture
