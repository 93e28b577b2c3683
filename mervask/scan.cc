#include "mervask/scan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fixed_text.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/text.h"
#include "fidonet/pkt.h"
#include "mervask/crashpoint.h"
#include "mervask/dupes.h"
#include "mervask/export.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/msgbuf.h"
#include "mervask/netmail_out.h"
#include "mervask/operation.h"
#include "mervask/outjournal.h"
#include "mervask/pacing.h"
#include "mervask/scan_date.h"
#include "mervask/screen.h"
#include "mervask/work.h"

namespace {

constexpr uint8_t kAttrNetmail = 0x02;
constexpr uint8_t kAttrNoExport = 0x08 | 0x20;

// Copies a fixed-width field that may lack its NUL into a string buffer.
void copy_field(char* to, std::size_t to_size, const char* from, std::size_t from_size) {
  base::copy_fixed(to, to_size, base::fixed_view(from, from_size));
}

// The packed-message header of every message the scan exports.
pkt_msg_header scan_msg_header() {
  pkt_msg_header mh{};
  mh.msg_type = 2;
  mh.orig_node = static_cast<uint16_t>(config().mailcfg.own_node);
  mh.orig_net = static_cast<uint16_t>(config().mailcfg.own_net);
  return mh;
}

// What every message of the area being scanned shares, made once per area.
struct area_export {
  pkt_msg_header mh{};
  std::size_t reserve = 0;  // room kept for the export's lines
  char area_line[sizeof(areas_rec::echo_tag) + 7] = {};
  std::size_t area_line_len = 0;
  char area_shown[51] = {};  // the area's name, for the log
  char area_tag[sizeof(areas_rec::echo_tag) + 1] = {};
};

area_export make_area_export(const areas_rec& area) {
  area_export e;
  e.mh = scan_msg_header();
  e.reserve = export_reserve(area);
  char tag[sizeof area.echo_tag + 1];
  copy_field(tag, sizeof tag, area.echo_tag, sizeof area.echo_tag);
  std::memcpy(e.area_tag, tag, sizeof e.area_tag);
  int n = std::snprintf(e.area_line, sizeof e.area_line, kAreaLineFormat, tag);
  e.area_line_len = n > 0 ? static_cast<std::size_t>(n) : 0;
  copy_field(e.area_shown, sizeof e.area_shown, area.area_name, sizeof area.area_name);
  return e;
}

// Reads the message of h into cur, the current message, and exports it. Answers
// false, having logged why, when it cannot be exported.
bool export_message(current_message& cur, const header_rec& h, const area_export& e) {
  const unsigned long number = h.msg_number;
  if (!make_scan_date(h, cur.timedate, sizeof cur.timedate)) {
    logprintf("Area '%s': message %lu has no valid month (%d), not exported", e.area_shown, number,
              h.msg_month);
    return false;
  }
  copy_field(cur.to_user, sizeof cur.to_user, h.to_user, sizeof h.to_user);
  copy_field(cur.from_user, sizeof cur.from_user, h.from_user, sizeof h.from_user);
  copy_field(cur.subject, sizeof cur.subject, h.subject, sizeof h.subject);

  int16_t status = get_text(h.msg_number);
  if (status != 0 && status != 4 && status != 9) {
    dmerror("get text", __FILE_NAME__, __LINE__, status, 1);
  }

  // The text is joined in place; a piece that would leave no room for the
  // export's own lines ends the message.
  const std::size_t limit = kMsgTextLimit - 1 - e.reserve;
  std::size_t len = 0;
  if (needs_area_line(h, status == 0 ? text_info.msg_text : nullptr)) {
    std::memcpy(cur.text, e.area_line, e.area_line_len);
    len = e.area_line_len;
  }
  bool fits = len <= limit;
  while (status == 0 && fits) {
    std::size_t piece = strnlen(text_info.msg_text, sizeof text_info.msg_text);
    if (len + piece > limit) {
      fits = false;
      break;
    }
    std::memcpy(cur.text + len, text_info.msg_text, piece);
    len += piece;
    status = get_next_text(h.msg_number);
    if (status != 0 && status != 4 && status != 9) {
      dmerror("get next text", __FILE_NAME__, __LINE__, status, 1);
    }
  }
  cur.text[len < sizeof cur.text ? len : sizeof cur.text - 1] = '\0';
  if (!fits) {
    cur.text[0] = '\0';
    logprintf("Area '%s': message %lu too large to export, not exported", e.area_shown, number);
    return false;
  }
  // An area line kept as a control line (a tossed copy stored here) goes out
  // plain: peers take an area line behind 0x01 for netmail.
  if (std::strncmp(cur.text,
                   "\x01"
                   "AREA:",
                   6) == 0)
    std::memmove(cur.text, cur.text + 1, len);
  if (writeforwardmsg(cur, areas_info.area_number, e.mh) > 0) {
    mervask::record_export(areas_info.area_number);
  }
  return true;
}

}  // namespace

bool needs_area_line(const header_rec& h, const char* first_text) {
  if (h.msg_attr & kAttrNetmail) return false;
  if (first_text == nullptr) return true;
  std::size_t n = strnlen(first_text, sizeof(text_rec::msg_text));
  static constexpr char kWord[] = "AREA:";
  return memmem(first_text, n, kWord, sizeof kWord - 1) == nullptr;
}

std::size_t export_reserve(const areas_rec& area) {
  std::size_t links = 0;
  while (links < static_cast<std::size_t>(AREA_MAX_LINKS) && area.links[links].zone != 0) ++links;
  // "SEEN-BY: 65535/65535\r\n" when the text has none, " 65535/65535" per
  // address plus a share of the "\r\nSEEN-BY:" of each rewrapped line, and
  // "\r\n\x01PATH: 65535/65535" for the PATH line.
  constexpr std::size_t kSeenbyLine = 24;
  constexpr std::size_t kPerAddress = 16;
  constexpr std::size_t kPathLine = 32;
  return kSeenbyLine + kPerAddress * (links + 1) + kPathLine;
}

bool area_in_progress() {
  return mervask::work_open(mervask::work_kind::scanned_area);
}

int process_area(current_message& msg) {
  logprintf("Scanning AREA #%lu  Begin:%lu End:%lu H:%lu %.50s",
            static_cast<unsigned long>(areas_info.area_number),
            static_cast<unsigned long>(areas_info.first_msg),
            static_cast<unsigned long>(areas_info.last_msg),
            static_cast<unsigned long>(areas_info.high_water), areas_info.area_name);
  // A rescan (-R) starts below every message, for a node linked since.
  const bool rescan = run_operation().flags[SESSION_RESCAN] != 0;
  if (!rescan && !(areas_info.last_msg > areas_info.high_water)) return 0;
  if (rescan && areas_info.last_msg == 0) return 0;

  char area_shown[51];
  copy_field(area_shown, sizeof area_shown, areas_info.area_name, sizeof areas_info.area_name);
  char tag[sizeof areas_info.echo_tag + 1];
  copy_field(tag, sizeof tag, areas_info.echo_tag, sizeof areas_info.echo_tag);

  mervask::begin_work(mervask::work_kind::scanned_area, area_shown);
  // Read again inside the transaction: the record written back below is then
  // the one as it stands, counters of messages the BBS stored meanwhile
  // included. The walk stays on the echo-tag key.
  int16_t status = get_net_areas(tag);
  dmerror("Find all areas loop", __FILE_NAME__, __LINE__, status, 1);

  const area_export exp = make_area_export(areas_info);
  const uint32_t area = areas_info.area_number;
  const uint32_t exp_mark = areas_info.high_water;
  uint32_t last_seen = rescan ? 0 : exp_mark;

  status = get_header_after_num_in_area(area, last_seen);
  if (status == 4 || status == 9) {
    // The messages above the mark are gone; a run that stopped here would
    // keep every later area from being scanned.
    logprintf("        No message above the mark %lu; mark left as it was",
              static_cast<unsigned long>(last_seen));
  } else {
    dmerror("Get current", __FILE_NAME__, __LINE__, status, 1);
  }

  uint32_t looked_at = 0;
  while (status == 0) {
    const header_rec h = header_info;
    last_seen = h.msg_number;
    // The export's log lines number messages by the session counter.
    counters.mtotal = ++looked_at;
    if ((h.msg_attr & kAttrNoExport) == 0 && export_message(msg, h, exp))
      crash_point("scan-message");
    status = get_next_header_in_area();
    if (status != 0 && status != 4 && status != 9) {
      dmerror("get_next", __FILE_NAME__, __LINE__, status, 1);
    }
  }

  if (last_seen < exp_mark) last_seen = exp_mark;  // a rescan never lowers the mark
  if (last_seen != areas_info.high_water) {
    areas_info.high_water = last_seen;
    status = update_net_areas();
    dmerror("Update_area", __FILE_NAME__, __LINE__, status, 1);
  }
  // The packets are on disk before the mark that passes their messages is,
  // and the journal knows them by the mark the commit will leave.
  commit_proof proof;
  if (last_seen != exp_mark) proof = {proof_kind::area_mark, area, last_seen};
  mervask::commit_work(proof);
  if (looked_at > 0) {
    logprintf("        High Water mark set to %lu", static_cast<unsigned long>(last_seen));
  }
  return 0;
}

int scanbase() {
  mervask::_scan(1);
  mervask::wprintf(15, "Dunmarch => Fidonet");
  logprintf("Scan started");
  adopt_leftover_packets();
  clear_msg_buffers();
  clear_seenby_work_areas();
  current_message& msg = current_msg();

  int16_t status = get_first_net_areas();
  while (status == 0) {
    mervask::wprintf(15, " Processing %.50s:", areas_info.area_name);
    mervask::pause_for_operator(100);
    if (areas_info.links[0].zone != 0) process_area(msg);
    status = get_next_net_areas();
  }
  if (status != 4 && status != 9)
    dmerror("Find all areas loop", __FILE_NAME__, __LINE__, status, 1);
  export_netmail(msg);
  return 1;
}
