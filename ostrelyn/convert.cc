/*
 * Builds one zeroed users_rec from the decoded USERS.BBS and USERSXI.BBS records. Texts are copied
 * through put_text, the flag bytes with std::copy, and numbers by plain assignment.
 */
#include "ostrelyn/convert.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Incoming texts are cut to the field rather than rejected; the rest of the
// field stays zero, so the text is always terminated.
template <std::size_t N>
void put_text(char (&field)[N], std::string_view s) {
  // For a 16-byte field, a 20-character text keeps its first 15 characters, and the NUL goes at
  // index 15.
  std::size_t n = std::min(s.size(), N - 1);
  std::memcpy(field, s.data(), n);
  field[n] = '\0';
}

}  // namespace

users_rec build_users_rec(const ra_user& u, const ra_userxi& x, uint32_t number) {
  users_rec r;
  // Zeroing first leaves padding and any field not assigned below as zero bytes in the written
  // record.
  std::memset(&r, 0, sizeof r);
  put_text(r.user_name, u.name);
  put_text(r.user_handle, x.handle);
  put_text(r.user_location, u.location);
  put_text(r.user_password, u.password);
  put_text(r.user_data_phone, u.data_phone);
  put_text(r.user_voice_phone, u.voice_phone);
  put_text(r.user_comment, x.comment);
  put_text(r.user_first_date, x.first_date);
  put_text(r.user_birth_date, x.birth_date);
  put_text(r.user_sub_date, x.sub_date);
  put_text(r.user_last_date, u.last_date);
  put_text(r.user_last_time, u.last_time);
  r.user_screen_width = x.screen_width;
  // For example, 300 (0x012C) gives 44.
  r.user_screen_length = static_cast<uint8_t>(u.screen_length & 0xFF);
  r.user_group = u.group;
  r.user_attr = u.attr;
  r.user_attr2 = u.attr2;
  std::copy(u.flags.begin(), u.flags.end(), r.user_flags);
  r.user_pwd_change = u.pwd_change;
  r.user_security = u.security;
  // The subtraction is done in int and then wraps: credit 5 with pending 10 gives -5, stored as
  // 65531.
  r.user_credit = static_cast<uint16_t>(u.credit - u.pending);
  r.user_msgs_posted = u.msgs_posted;
  r.user_calls = u.calls;
  r.user_uploads = u.uploads;
  r.user_downloads = u.downloads;
  r.user_upload_k = u.upload_k;
  r.user_download_k = u.download_k;
  r.user_today_k = u.today_k;
  r.user_elapsed = u.elapsed;
  r.user_number = number;
  return r;
}
