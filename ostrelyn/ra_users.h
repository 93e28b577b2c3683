// Decoding of the RemoteAccess user base: USERS.BBS (158-byte records) and
// USERSXI.BBS (253-byte records). Only the fields the conversion uses are
// decoded. Strings there are length-prefixed (one length byte, then the
// characters); integers little-endian.
//
// USERS.BBS, fields read:
// offset width            holds
//      0 1+35 string      user name
//     36 1+25 string      location
//     62 1+15 string      password
//     78 1+12 string      data phone number
//     91 1+12 string      voice phone number
//    104 1+5  string      time of the last call
//    110 1+8  string      date of the last call
//    119    1             attribute bits
//    120    4             flag bytes
//    124    2             credit
//    126    2             pending charges
//    128    2             messages posted
//    132    2             security level
//    134    2             number of calls
//    136    2             number of uploads
//    138    2             number of downloads
//    140    2             kilobytes uploaded
//    142    2             kilobytes downloaded
//    144    2             kilobytes downloaded today
//    146    2             minutes used today
//    148    2             screen length
//    150    1             last password change
//    151    1             second attribute byte
//    152    1             group
//    153    2 unsigned    index of the user's USERSXI.BBS record
//
// USERSXI.BBS, fields read:
// offset width            holds
//      0 1+35 string      handle (alias)
//     36 1+80 string      comment
//    117 1+8  string      date of the first call
//    151 1+8  string      birth date
//    160 1+8  string      subscription date
//    169    1             screen width
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr std::size_t kUsersBbsRecSize = 158;
inline constexpr std::size_t kUsersXiRecSize = 253;

// The NUL-free text of the length-prefixed string that fills field (length
// byte first, capacity field.size() - 1 characters). A length byte of 0 gives
// "". A length byte larger than the field's capacity is cut to the capacity,
// so a damaged record never reads into its neighbours. An empty field gives "".
// Embedded NUL bytes end the text, as they would in the NUL-terminated copy.
std::string pas2c(std::span<const uint8_t> field);

struct ra_user {
  std::string name, location, password, data_phone, voice_phone, last_time, last_date;
  uint8_t attr = 0;
  std::array<uint8_t, 4> flags{};
  uint16_t credit = 0, pending = 0, msgs_posted = 0, security = 0, calls = 0, uploads = 0,
           downloads = 0, upload_k = 0, download_k = 0, today_k = 0, elapsed = 0, screen_length = 0;
  uint8_t pwd_change = 0, attr2 = 0, group = 0;
  uint16_t xi_index = 0;
};

struct ra_userxi {
  std::string handle, comment, first_date, birth_date, sub_date;
  uint8_t screen_width = 0;
};

// Decodes one whole USERS.BBS record.
ra_user decode_ra_user(std::span<const uint8_t, kUsersBbsRecSize> rec);

// Decodes one whole USERSXI.BBS record.
ra_userxi decode_ra_userxi(std::span<const uint8_t, kUsersXiRecSize> rec);
