/*
 * Turns one raw record of each known message-base or BBS file into a one-line JSON object, and
 * maps a type name or a file name to that record's layout. Each kTypes entry binds a --type name
 * to its file name, record size, file kind and formatter. record_type_named and
 * record_type_of_path search that table in order, and the caller hands to_json exactly size bytes.
 * Password fields come out as "***" unless secrets is set.
 */
#include "tools/cvtool/records.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "bfiles/areas.h"
#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/lang.h"
#include "bfiles/lastread.h"
#include "bfiles/text.h"
#include "fidonet/fwd_record.h"
#include "bfiles/users_rec.h"
#include "tools/cvtool/base.h"
#include "tools/cvtool/json.h"

namespace {

// Records are copied into their packed struct only after the caller checked
// the length, so every field read is within the bytes of the file.
template <typename T>
T as(const unsigned char* rec) {
  // memcpy into a local value reads the packed bytes at any alignment. The returned struct is a
  // copy, so later changes to the buffer do not reach it.
  T t;
  std::memcpy(&t, rec, sizeof t);
  return t;
}

// #f makes the field name the JSON key, and the text is bounded by the field's own size.
// sizeof(r).f parses as the size of member f.
#define TEXT(j, r, f) (j).text(#f, (r).f, sizeof(r).f)
#define NUM(j, r, f) (j).num(#f, (r).f)

// The key stays in the object either way. Without secrets the value is always "***", whatever the
// field holds, so the output does not show whether a password is set.
std::string secret(const char* field, std::size_t width, bool secrets) {
  return secrets ? json_cp437(field, width) : json_quote("***");
}

// Writes each byte as a decimal number, e.g. {1, 0, 255} gives "[1,0,255]", and an empty n gives
// "[]".
std::string bytes_array(const uint8_t* b, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += std::to_string(b[i]);
  }
  return s + "]";
}

std::string areas_json(const unsigned char* p, bool) {
  auto r = as<areas_rec>(p);
  json_line j;
  NUM(j, r, area_number);
  TEXT(j, r, area_name);
  TEXT(j, r, echo_tag);
  NUM(j, r, forward_only);
  std::string links = "[";
  // A link with zone 0 ends the list, so links after an empty slot are not shown. At most
  // AREA_MAX_LINKS appear, e.g. {2,5020,1} then a zero zone gives ["2:5020/1"].
  for (int i = 0; i < AREA_MAX_LINKS && r.links[i].zone != 0; ++i) {
    if (i) links += ',';
    links += json_quote(std::to_string(r.links[i].zone) + ":" + std::to_string(r.links[i].net) +
                        "/" + std::to_string(r.links[i].node));
  }
  j.raw("links", links + "]");
  TEXT(j, r, area_text);
  NUM(j, r, area_flags);
  NUM(j, r, first_msg);
  NUM(j, r, last_msg);
  NUM(j, r, msg_count);
  NUM(j, r, high_water);
  return j.done();
}

std::string header_json(const unsigned char* p, bool) {
  auto r = as<header_rec>(p);
  json_line j;
  NUM(j, r, area_number);
  NUM(j, r, msg_number);
  TEXT(j, r, to_user);
  TEXT(j, r, from_user);
  TEXT(j, r, subject);
  NUM(j, r, text_records);
  NUM(j, r, msg_day);
  NUM(j, r, msg_month);
  NUM(j, r, msg_year);
  NUM(j, r, msg_hour);
  NUM(j, r, msg_minute);
  NUM(j, r, msg_second);
  NUM(j, r, msg_attr);
  NUM(j, r, msg_attr2);
  NUM(j, r, toss_time);
  return j.done();
}

std::string text_json(const unsigned char* p, bool) {
  auto r = as<text_rec>(p);
  json_line j;
  NUM(j, r, msg_number);
  TEXT(j, r, msg_text);
  return j.done();
}

std::string files_json(const unsigned char* p, bool) {
  auto r = as<files_rec>(p);
  json_line j;
  NUM(j, r, files_number);
  TEXT(j, r, files_name);
  TEXT(j, r, files_path);
  return j.done();
}

std::string fbase_json(const unsigned char* p, bool) {
  auto r = as<fbase_rec>(p);
  json_line j;
  TEXT(j, r, fbase_name);
  TEXT(j, r, fbase_ext);
  NUM(j, r, fbase_area);
  NUM(j, r, fbase_number);
  TEXT(j, r, fbase_date);
  TEXT(j, r, fbase_time);
  TEXT(j, r, fbase_desc);
  TEXT(j, r, fbase_extdesc);
  NUM(j, r, fbase_size);
  return j.done();
}

std::string lastread_json(const unsigned char* p, bool) {
  auto r = as<last_read_rec>(p);
  json_line j;
  NUM(j, r, lr_key1);
  NUM(j, r, lr_key2);
  NUM(j, r, lr_value);
  return j.done();
}

std::string lang_json(const unsigned char* p, bool) {
  auto r = as<lang_rec>(p);
  json_line j;
  NUM(j, r, lang_item);
  TEXT(j, r, lang_text);
  return j.done();
}

std::string info_json(const unsigned char* p, bool) {
  auto r = as<info_rec>(p);
  json_line j;
  NUM(j, r, high_msg_number);
  NUM(j, r, low_msg_number);
  NUM(j, r, msg_total);
  return j.done();
}

std::string users_json(const unsigned char* p, bool secrets) {
  auto r = as<users_rec>(p);
  json_line j;
  TEXT(j, r, user_name);
  TEXT(j, r, user_handle);
  TEXT(j, r, user_location);
  j.raw("user_password", secret(r.user_password, sizeof r.user_password, secrets));
  TEXT(j, r, user_data_phone);
  TEXT(j, r, user_voice_phone);
  TEXT(j, r, user_comment);
  TEXT(j, r, user_first_date);
  TEXT(j, r, user_birth_date);
  TEXT(j, r, user_sub_date);
  TEXT(j, r, user_last_date);
  TEXT(j, r, user_last_time);
  NUM(j, r, user_screen_width);
  NUM(j, r, user_screen_length);
  NUM(j, r, user_group);
  NUM(j, r, user_attr);
  NUM(j, r, user_attr2);
  j.raw("user_flags", bytes_array(r.user_flags, sizeof r.user_flags));
  NUM(j, r, user_pwd_change);
  NUM(j, r, user_security);
  NUM(j, r, user_credit);
  NUM(j, r, user_msgs_posted);
  NUM(j, r, user_calls);
  NUM(j, r, user_uploads);
  NUM(j, r, user_downloads);
  NUM(j, r, user_upload_k);
  NUM(j, r, user_download_k);
  NUM(j, r, user_today_k);
  NUM(j, r, user_elapsed);
  NUM(j, r, user_number);
  return j.done();
}

std::string fwd_json(const unsigned char* p, bool secrets) {
  // This record is decoded by decode_forward_record rather than by as<>, and its size is
  // kForwardRecordSize rather than the size of a struct.
  forward_record r = decode_forward_record(p);
  json_line j;
  NUM(j, r, fwd_net);
  NUM(j, r, fwd_node);
  NUM(j, r, fwd_zone);
  NUM(j, r, binkley_type);
  NUM(j, r, archiver);
  j.raw("password", secret(r.password, sizeof r.password, secrets));
  return j.done();
}

std::string syscfg_json(const unsigned char* p, bool) {
  json_line j;
  // Only the 80-byte message-base path at kMsgbasePathOffset is shown. The other bytes of the
  // configuration are not read.
  j.text("msgbase_path", reinterpret_cast<const char*>(p) + kMsgbasePathOffset, 80);
  return j.done();
}

// Order matters: lookups return the first entry that matches, and record_type_names lists the
// entries in this order. lastread and lang have no file name, so only --type finds them.
const record_type kTypes[] = {
    {"areas", "AREAINFO.CV", sizeof(areas_rec), file_kind::kRecordManager, areas_json},
    {"header", "MSGHDR.CV", sizeof(header_rec), file_kind::kRecordManager, header_json},
    {"text", "MSGTXT.CV", sizeof(text_rec), file_kind::kRecordManager, text_json},
    {"files", "FILES.CV", sizeof(files_rec), file_kind::kRecordManager, files_json},
    {"fbase", "FILEBASE.CV", sizeof(fbase_rec), file_kind::kRecordManager, fbase_json},
    {"lastread", "", sizeof(last_read_rec), file_kind::kRecordManager, lastread_json},
    {"lang", "", sizeof(lang_rec), file_kind::kRecordManager, lang_json},
    {"info", "MSGINFO.CV", sizeof(info_rec), file_kind::kSingleRecord, info_json},
    {"users", "USERS.CV", sizeof(users_rec), file_kind::kPlainRecords, users_json},
    {"fwd", "MERVASK.FWD", kForwardRecordSize, file_kind::kPlainRecords, fwd_json},
    {"syscfg", "CVCONFIG.000", kCvconfigSize, file_kind::kSingleRecord, syscfg_json},
};

}  // namespace

// Copies the name into a string so strcasecmp gets a NUL-terminated text. Each entry is matched by
// type name, then by file name, so "msghdr.cv" and "HEADER" both give the header type.
const record_type* record_type_named(std::string_view name) {
  std::string n(name);
  for (const record_type& t : kTypes) {
    if (strcasecmp(n.c_str(), t.type) == 0) return &t;
    if (t.file_name[0] && strcasecmp(n.c_str(), t.file_name) == 0) return &t;
  }
  return nullptr;
}

const record_type* record_type_of_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // Only the part after the last '/' is compared, e.g. "/bbs/msgs/msghdr.cv" gives "msghdr.cv",
  // and so the header type. A backslash is not taken as a separator.
  std::string base(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (const record_type& t : kTypes) {
    if (t.file_name[0] && strcasecmp(base.c_str(), t.file_name) == 0) return &t;
  }
  // The configuration of any node: CVCONFIG.nnn.
  if (base.size() == 12 && strncasecmp(base.c_str(), "CVCONFIG.", 9) == 0 &&
      std::isdigit(static_cast<unsigned char>(base[9])) &&
      std::isdigit(static_cast<unsigned char>(base[10])) &&
      std::isdigit(static_cast<unsigned char>(base[11]))) {
    // Reached for names such as "cvconfig.007": nine letters and a dot, then exactly three digits.
    // "CVCONFIG.000" is already matched by the table above.
    return record_type_named("syscfg");
  }
  return nullptr;
}

std::string record_type_names() {
  std::string s;
  // Joins the type names with ", " in table order, giving "areas, header, text, …" with no
  // separator before the first.
  for (const record_type& t : kTypes) s += (s.empty() ? "" : ", ") + std::string(t.type);
  return s;
}
