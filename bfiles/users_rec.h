// users_rec: one 880-byte record of USERS.CV, the BBS user file. The file is a
// headerless sequence of these records; integers little-endian, texts
// NUL-terminated inside their fields (code page 437). Unused bytes are zero.
//
// offset size field               holds
//      0   35 user_name           user name
//     35   35 user_handle         handle (alias)
//     70   25 user_location       location
//     95   15 user_password       password (secret: never show it in clear)
//    110   15 user_data_phone     data phone number
//    125   15 user_voice_phone    voice phone number
//    140   80 user_comment        comment
//    220   10 user_first_date     date of the first call
//    230   10 user_birth_date     birth date
//    240   10 user_sub_date       subscription date
//    250   10 user_last_date      date of the last call
//    260    6 user_last_time      time of the last call
//    266  301 reserved1           zero
//    567    1 user_screen_width   screen width
//    568    1 user_screen_length  screen length
//    569    1 user_group          group
//    570    1 user_attr           attribute bits
//    571    1 user_attr2          second attribute byte
//    572    4 user_flags          four flag bytes
//    576    1 user_pwd_change     last password change
//    577   15 reserved2           zero
//    592    2 user_security       security level
//    594    2 user_credit         credit minus pending charges (16-bit wrap)
//    596    2 reserved3           zero
//    598    2 user_msgs_posted    messages posted
//    600    2 user_calls          number of calls
//    602    2 user_uploads        number of uploads
//    604    2 user_downloads      number of downloads
//    606    2 reserved4           zero
//    608    2 user_upload_k       kilobytes uploaded
//    610    2 user_download_k     kilobytes downloaded
//    612    2 user_today_k        kilobytes downloaded today
//    614    2 user_elapsed        minutes used today
//    616    6 reserved5           zero
//    622    4 user_number         position in the user base, from 1
//    626  254 reserved6           zero
//
// The integer fields are stored little-endian; on a little-endian host (the
// only kind this code is built for, see the static_assert) they can be read
// directly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "users_rec maps the little-endian file layout directly");

#pragma pack(push, 1)
struct users_rec {
  char user_name[35];
  char user_handle[35];
  char user_location[25];
  char user_password[15];
  char user_data_phone[15];
  char user_voice_phone[15];
  char user_comment[80];
  char user_first_date[10];
  char user_birth_date[10];
  char user_sub_date[10];
  char user_last_date[10];
  char user_last_time[6];
  uint8_t reserved1[301];
  uint8_t user_screen_width;
  uint8_t user_screen_length;
  uint8_t user_group;
  uint8_t user_attr;
  uint8_t user_attr2;
  uint8_t user_flags[4];
  uint8_t user_pwd_change;
  uint8_t reserved2[15];
  uint16_t user_security;
  uint16_t user_credit;
  uint8_t reserved3[2];
  uint16_t user_msgs_posted;
  uint16_t user_calls;
  uint16_t user_uploads;
  uint16_t user_downloads;
  uint8_t reserved4[2];
  uint16_t user_upload_k;
  uint16_t user_download_k;
  uint16_t user_today_k;
  uint16_t user_elapsed;
  uint8_t reserved5[6];
  uint32_t user_number;
  uint8_t reserved6[254];
};
#pragma pack(pop)

inline constexpr std::size_t kUsersRecSize = 880;

static_assert(sizeof(users_rec) == kUsersRecSize);
static_assert(offsetof(users_rec, user_name) == 0);
static_assert(offsetof(users_rec, user_handle) == 35);
static_assert(offsetof(users_rec, user_location) == 70);
static_assert(offsetof(users_rec, user_password) == 95);
static_assert(offsetof(users_rec, user_data_phone) == 110);
static_assert(offsetof(users_rec, user_voice_phone) == 125);
static_assert(offsetof(users_rec, user_comment) == 140);
static_assert(offsetof(users_rec, user_first_date) == 220);
static_assert(offsetof(users_rec, user_birth_date) == 230);
static_assert(offsetof(users_rec, user_sub_date) == 240);
static_assert(offsetof(users_rec, user_last_date) == 250);
static_assert(offsetof(users_rec, user_last_time) == 260);
static_assert(offsetof(users_rec, reserved1) == 266);
static_assert(offsetof(users_rec, user_screen_width) == 567);
static_assert(offsetof(users_rec, user_screen_length) == 568);
static_assert(offsetof(users_rec, user_group) == 569);
static_assert(offsetof(users_rec, user_attr) == 570);
static_assert(offsetof(users_rec, user_attr2) == 571);
static_assert(offsetof(users_rec, user_flags) == 572);
static_assert(offsetof(users_rec, user_pwd_change) == 576);
static_assert(offsetof(users_rec, reserved2) == 577);
static_assert(offsetof(users_rec, user_security) == 592);
static_assert(offsetof(users_rec, user_credit) == 594);
static_assert(offsetof(users_rec, reserved3) == 596);
static_assert(offsetof(users_rec, user_msgs_posted) == 598);
static_assert(offsetof(users_rec, user_calls) == 600);
static_assert(offsetof(users_rec, user_uploads) == 602);
static_assert(offsetof(users_rec, user_downloads) == 604);
static_assert(offsetof(users_rec, reserved4) == 606);
static_assert(offsetof(users_rec, user_upload_k) == 608);
static_assert(offsetof(users_rec, user_download_k) == 610);
static_assert(offsetof(users_rec, user_today_k) == 612);
static_assert(offsetof(users_rec, user_elapsed) == 614);
static_assert(offsetof(users_rec, reserved5) == 616);
static_assert(offsetof(users_rec, user_number) == 622);
static_assert(offsetof(users_rec, reserved6) == 626);
