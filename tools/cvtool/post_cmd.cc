// cvtool post: writes a new local message into an area of a message base the
// way the BBS does, so that there is local mail for `mervask SCAN` to export.
// The storing itself (number from MSGINFO.CV, area counters, text records,
// then the header) is the tosser's store_records.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "base/text.h"
#include "bfiles/areas.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/store.h"
#include "bfiles/text.h"
#include "bfiles/turcbtrv.h"
#include "corvane_version.h"
#include "platform/recman/recman.h"
#include "tools/cvtool/base.h"
#include "tools/cvtool/cli.h"
#include "tools/cvtool/commands.h"
#include "tools/cvtool/netmail_lines.h"
#include "tools/cvtool/post_lines.h"

namespace {

std::string status_text(int16_t st) {
  return std::string(btrv_error_text(st)) + " (status " + std::to_string(st) + ")";
}

// Names and subjects are code page 437 in the base; from a command line only
// printable ASCII is taken, which is the same in both.
std::optional<std::string> check_field(const char* what, const std::string& s, std::size_t width,
                                       bool may_be_empty) {
  if (s.empty() && !may_be_empty) return std::string(what) + " is empty";
  for (char c : s) {
    if (c < 0x20 || c > 0x7E)
      return std::string(what) + " '" + s + "' holds characters other than printable ASCII";
  }
  if (s.size() >= width) {
    return std::string(what) + " '" + s + "' is longer than " + std::to_string(width - 1) +
           " characters";
  }
  return std::nullopt;
}

void put_field(char* to, const std::string& s) {
  std::memcpy(to, s.data(), s.size());
}

bool parse_number(const std::string& s, unsigned long max, unsigned long& out) {
  if (s.empty() || s.size() > 10) return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "YYYY-MM-DD HH:MM:SS" into the date fields of h. Years 1980..2079 only: the
// exported date text keeps two digits of the year, which peers read back as
// 1980..2079.
bool parse_date(const std::string& s, header_rec& h) {
  int y, mo, d, hh, mi, ss;
  char tail;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &hh, &mi, &ss, &tail) != 6)
    return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1980 || y > 2079 || mo < 1 || mo > 12 || d < 1) return false;
  if (d > kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return false;
  if (hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59) return false;
  h.msg_year = static_cast<uint16_t>(y);
  h.msg_month = static_cast<uint8_t>(mo);
  h.msg_day = static_cast<uint8_t>(d);
  h.msg_hour = static_cast<uint8_t>(hh);
  h.msg_minute = static_cast<uint8_t>(mi);
  h.msg_second = static_cast<uint8_t>(ss);
  return true;
}

void date_now(header_rec& h) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  h.msg_year = static_cast<uint16_t>(tm.tm_year + 1900);
  h.msg_month = static_cast<uint8_t>(tm.tm_mon + 1);
  h.msg_day = static_cast<uint8_t>(tm.tm_mday);
  h.msg_hour = static_cast<uint8_t>(tm.tm_hour);
  h.msg_minute = static_cast<uint8_t>(tm.tm_min);
  h.msg_second = static_cast<uint8_t>(tm.tm_sec);
}

// The text as the BBS keeps it: every line ended by CR LF (LF, CR LF and a
// lone CR all end a line; a last line without an end gets one).
std::string bbs_text(const std::string& raw) {
  std::string out;
  out.reserve(raw.size() + raw.size() / 32 + 2);
  std::size_t pos = 0;
  while (auto line = base::next_line(raw, pos, base::line_ends::cr_lf)) {
    out += *line;
    out += "\r\n";
  }
  return out;
}

bool read_all(const std::string& file, std::string& out, std::string& error) {
  if (file.empty() || file == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    out = s.str();
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = file + ": cannot be read";
    return false;
  }
  return true;
}

// Finds the area by echo tag, or by number when the word is a number no tag
// matches (the local area's tag is blank).
std::optional<std::string> find_area(const std::string& word, uint32_t& area) {
  int16_t st = get_net_areas(word.c_str());
  if (st == 0) {
    area = areas_info.area_number;
    return std::nullopt;
  }
  unsigned long number = 0;
  if (st == recman::kKeyNotFound && parse_number(word, UINT32_MAX, number)) {
    st = get_areas(static_cast<uint32_t>(number), 0);
    if (st == 0) {
      area = areas_info.area_number;
      return std::nullopt;
    }
  }
  if (st == recman::kKeyNotFound) return "no area with tag " + word;
  return "AREAINFO.CV: reading failed: " + status_text(st);
}

// The origin text when neither --origin nor anything else names one.
constexpr const char* kDefaultOrigin = "Corvane BBS";
// Longer texts are refused; the Origin line then cuts what does not fit.
constexpr std::size_t kOriginTextMax = 255;

// The own address: --address when given, else the NODE of MERVASK.CFG in the
// current directory (where mervask reads it); nullopt with error when
// --address does not read.
std::optional<fido_address> own_address(cli_args& a, std::string& error) {
  if (a.values.count("--address")) {
    auto own = parse_fido_address(a.values["--address"]);
    if (!own) error = "--address '" + a.values["--address"] + "' is not an address Z:N/N";
    return own;
  }
  std::string cfg, ignored;
  if (!read_all("MERVASK.CFG", cfg, ignored)) return std::nullopt;
  return node_of_control_text(cfg);
}

}  // namespace

int cvtool_post(int argc, char** argv) {
  cli_args a;
  std::string error;
  if (!parse_args(argc, argv,
                  {"--base", "--area", "--from", "--to", "--subject", "--date", "--attr",
                   "--origin", "--address", "--to-addr"},
                  {"--netmail", "--raw"}, a, error)) {
    return fail("post: " + error);
  }
  if (a.positional.size() > 1) return fail("post: at most one FILE");
  for (const char* need : {"--area", "--from", "--to", "--subject"}) {
    if (!a.values.count(need)) return fail(std::string("post: ") + need + " is missing");
  }

  header_rec h{};
  std::string to = a.values["--to"];
  for (char& c : to) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (auto e = check_field("--to", to, sizeof h.to_user, false)) return fail("post: " + *e);
  if (auto e = check_field("--from", a.values["--from"], sizeof h.from_user, false))
    return fail("post: " + *e);
  if (auto e = check_field("--subject", a.values["--subject"], sizeof h.subject, true))
    return fail("post: " + *e);
  put_field(h.to_user, to);
  put_field(h.from_user, a.values["--from"]);
  put_field(h.subject, a.values["--subject"]);

  if (a.values.count("--date")) {
    if (!parse_date(a.values["--date"], h)) {
      return fail("post: --date '" + a.values["--date"] +
                  "' is not a date YYYY-MM-DD HH:MM:SS of the years 1980 to 2079");
    }
  } else {
    date_now(h);
  }
  if (a.values.count("--attr")) {
    unsigned long attr = 0;
    if (!parse_number(a.values["--attr"], 255, attr))
      return fail("post: --attr '" + a.values["--attr"] + "' is not a number 0..255");
    h.msg_attr = static_cast<uint8_t>(attr);
  }
  if (a.has("--netmail")) h.msg_attr |= 0x02;
  const std::string origin = a.values.count("--origin") ? a.values["--origin"] : kDefaultOrigin;
  if (auto e = check_field("--origin", origin, kOriginTextMax + 1, true))
    return fail("post: " + *e);
  // Netmail out names its destination; its kludges may carry our point.
  const bool netmail_out = a.values.count("--to-addr") != 0;
  std::optional<fido_point_address> dest;
  if (netmail_out) {
    if (!a.has("--netmail")) return fail("post: --to-addr is for --netmail");
    dest = parse_fido_point_address(a.values["--to-addr"]);
    if (!dest)
      return fail("post: --to-addr '" + a.values["--to-addr"] + "' is not an address Z:N/F[.P]");
  }
  std::optional<fido_address> own;
  std::optional<fido_point_address> own_point;
  if (netmail_out && a.values.count("--address")) {
    own_point = parse_fido_point_address(a.values["--address"]);
    if (!own_point)
      return fail("post: --address '" + a.values["--address"] + "' is not an address Z:N/F[.P]");
    own = own_point->node;
  } else {
    own = own_address(a, error);
    if (!error.empty()) return fail("post: " + error);
    if (own) own_point = fido_point_address{*own, 0};
  }

  std::string raw;
  if (!read_all(a.positional.empty() ? "" : a.positional[0], raw, error))
    return fail("post: " + error);
  if (raw.find('\0') != std::string::npos) return fail("post: the text holds a NUL byte");
  std::string text = bbs_text(raw);
  if (text.size() > STORED_TEXT_MAX) {
    return fail("post: the text takes " + std::to_string(text.size()) +
                " bytes with its CR LF line ends; a message holds at most " +
                std::to_string(STORED_TEXT_MAX));
  }

  std::optional<std::string> base_opt;
  if (a.values.count("--base")) base_opt = a.values["--base"];
  auto base = find_message_base(base_opt, error);
  if (!base) return fail("post: " + error);
  if (setup_info(base->c_str()) != 0) return fail("post: " + *base + ": the path is too long");

  for (const char* name : {"AREAINFO.CV", "MSGHDR.CV", "MSGTXT.CV"}) {
    std::string path = *base + name;
    int16_t st = std::strcmp(name, "AREAINFO.CV") == 0 ? open_areas(path.c_str())
                 : std::strcmp(name, "MSGHDR.CV") == 0 ? open_header(path.c_str())
                                                       : open_text(path.c_str());
    if (st != 0) {
      close_databases();
      return fail(path + ": cannot be opened: " + status_text(st));
    }
  }

  // Text, header and area counters are written together or not at all; a
  // fatal report inside ends the program before the commit.
  int16_t st = begin_transaction();
  if (st != 0) {
    close_databases();
    return fail("post: the message base cannot be locked: " + status_text(st));
  }
  uint32_t area = 0;
  if (auto e = find_area(a.values["--area"], area)) {
    abort_transaction();
    close_databases();
    return fail("post: " + *e);
  }
  const std::string tag(areas_info.echo_tag,
                        strnlen(areas_info.echo_tag, sizeof areas_info.echo_tag));
  // Echomail gets what a BBS editor adds; --raw stores the text as given.
  const bool echomail =
      (areas_info.area_flags & AREA_FLAG_ECHOMAIL) != 0 && (h.msg_attr & 0x02) == 0;
  if (echomail && !a.has("--raw")) {
    std::optional<uint32_t> serial;
    if (!own) {
      error =
          "the own address is unknown: give --address Z:N/N, run where MERVASK.CFG names "
          "the NODE, or give --raw";
    } else {
      serial = next_msgid_serial(*base, error);
    }
    if (serial) {
      text = echomail_text(text, *own, *serial, "cvtool " CORVANE_VERSION, origin);
      if (text.size() > STORED_TEXT_MAX) {
        error = "the text takes " + std::to_string(text.size()) +
                " bytes with its MSGID, tear and Origin lines; a message holds at most " +
                std::to_string(STORED_TEXT_MAX);
      }
    }
    if (!error.empty()) {
      abort_transaction();
      close_databases();
      return fail("post: " + error);
    }
  }
  if (netmail_out && !a.has("--raw")) {
    std::optional<uint32_t> serial;
    if (!own_point) {
      error =
          "the own address is unknown: give --address Z:N/F[.P], run where MERVASK.CFG names "
          "the NODE, or give --raw";
    } else {
      serial = next_msgid_serial(*base, error);
    }
    if (serial) {
      text = netmail_text(text, *own_point, *dest, *serial);
      if (text.size() > STORED_TEXT_MAX) {
        error = "the text takes " + std::to_string(text.size()) +
                " bytes with its INTL and MSGID lines; a message holds at most " +
                std::to_string(STORED_TEXT_MAX);
      }
    }
    if (!error.empty()) {
      abort_transaction();
      close_databases();
      return fail("post: " + error);
    }
  }
  h.toss_time = static_cast<uint32_t>(std::time(nullptr));
  store_result r = store_records(area, h, text);
  st = end_transaction();
  close_databases();
  if (st != 0) return fail("post: the message was not stored: " + status_text(st));
  std::printf("message %lu posted in area %lu (%s)\n", static_cast<unsigned long>(r.msg_number),
              static_cast<unsigned long>(area), tag.c_str());
  return 0;
}
