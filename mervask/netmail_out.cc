/*
 * Walks the netmail area header by header. Each message flagged netmail and not blocked has its
 * text read, must originate here and be addressed elsewhere, and needs a next hop from a
 * forward-node line or a route. It is then copied into the current message and packed. Sent
 * numbers are collected and their headers are marked sent only after the walk, and then the unit
 * of work is committed.
 */
#include "mervask/netmail_out.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "bfiles/text.h"
#include "fidonet/netroute.h"
#include "fidonet/pkt.h"
#include "mervask/export.h"
#include "mervask/fwd.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/msgbuf.h"
#include "mervask/scan_date.h"
#include "mervask/work.h"

namespace {

constexpr uint8_t kAttrPrivate = 0x01;
constexpr uint8_t kAttrNetmail = 0x02;
constexpr uint8_t kAttrSent = 0x08;
// This mask includes the sent bit, so a message already marked sent is skipped.
constexpr uint8_t kAttrNoExport = 0x08 | 0x20;

bool has_forward_line(const net_address& a) {
  forward_record rec{};
  // A node has a forward line only when the forward file in the current directory holds its
  // record; a file that will not open counts as none here rather than ending the run.
  return find_forward_record(kForwardFileName, a.zone, a.net, a.node, rec) == 1;
}

void copy_field(char* to, std::size_t to_size, const char* from, std::size_t from_size) {
  base::copy_fixed(to, to_size, base::fixed_view(from, from_size));
}

// Sends the netmail of h, through msg, when it is ours and has a route; true
// when sent.
bool send_one(current_message& msg, const header_rec& h) {
  const unsigned long number = h.msg_number;
  std::string text;
  int16_t status = read_message_text(h.msg_number, text);
  if (status != 0 && status != 4 && status != 9)
    dmerror("get text", __FILE_NAME__, __LINE__, status, 1);
  auto addr = read_netmail_addresses(text);
  const net_address own{config().mailcfg.own_zone, config().mailcfg.own_net,
                        config().mailcfg.own_node, 0};
  net_address orig_node = addr ? addr->orig : net_address{};
  // Points are cleared on both addresses, so mail from any point of this node counts as ours and
  // mail to a point of this node is not exported.
  orig_node.point = 0;
  if (!addr || !(orig_node == own)) return false;
  net_address dest_node = addr->dest;
  dest_node.point = 0;
  const std::string to = net_address_text(addr->dest);
  if (dest_node == own) return false;

  auto hop = next_hop(addr->dest, config().netmail_routes, has_forward_line);
  if (!hop) {
    logprintf("Netmail #%lu to %s: no forward-node line or ROUTE reaches it, left unsent", number,
              to.c_str());
    return false;
  }
  // The text and its NUL must fit kMsgTextLimit: 33,278 characters pass and 33,279 do not.
  if (text.size() >= kMsgTextLimit) {
    logprintf("Netmail #%lu to %s: too large to export, left unsent", number, to.c_str());
    return false;
  }
  if (!make_scan_date(h, msg.timedate, sizeof msg.timedate)) {
    logprintf("Netmail #%lu to %s: no valid month (%d), left unsent", number, to.c_str(),
              h.msg_month);
    return false;
  }
  copy_field(msg.to_user, sizeof msg.to_user, h.to_user, sizeof h.to_user);
  copy_field(msg.from_user, sizeof msg.from_user, h.from_user, sizeof h.from_user);
  copy_field(msg.subject, sizeof msg.subject, h.subject, sizeof h.subject);
  std::memcpy(msg.text, text.data(), text.size());
  msg.text[text.size()] = '\0';

  pkt_msg_header mh{};
  mh.msg_type = 2;
  mh.orig_node = static_cast<uint16_t>(config().mailcfg.own_node);
  mh.orig_net = static_cast<uint16_t>(config().mailcfg.own_net);
  mh.dest_node = static_cast<uint16_t>(dest_node.node);
  mh.dest_net = static_cast<uint16_t>(dest_node.net);
  mh.attribute = (h.msg_attr & kAttrPrivate) ? 0x0001 : 0;
  msgtopacket(msg, mh, static_cast<int16_t>(hop->net), static_cast<int16_t>(hop->node),
              static_cast<int16_t>(hop->zone), true);
  // The text buffer is left empty after packing.
  msg.text[0] = '\0';
  // The message is packed directly for the destination when the hop is that node, and otherwise
  // routed through the hop.
  if (*hop == dest_node) {
    logprintf("Netmail #%lu to %s packed for %s", number, to.c_str(),
              net_address_text(*hop).c_str());
  } else {
    logprintf("Netmail #%lu to %s routed via %s", number, to.c_str(),
              net_address_text(*hop).c_str());
  }
  return true;
}

}  // namespace

int export_netmail(current_message& msg) {
  const uint32_t area = config().mailcfg.netmail_area;
  mervask::begin_work(mervask::work_kind::scanned_area, "Netmail");
  std::vector<uint32_t> sent;
  int16_t status = get_first_header_in_area(area);
  if (status != 4 && status != 9) dmerror("Get netmail", __FILE_NAME__, __LINE__, status, 1);
  // The loop runs while status is 0; a status of 4 or 9 ends it without an error.
  while (status == 0) {
    const header_rec h = header_info;
    if ((h.msg_attr & kAttrNetmail) != 0 && (h.msg_attr & kAttrNoExport) == 0 && send_one(msg, h)) {
      sent.push_back(h.msg_number);
    }
    status = get_next_header_in_area();
    if (status != 0 && status != 4 && status != 9) {
      dmerror("get_next netmail", __FILE_NAME__, __LINE__, status, 1);
    }
  }
  // Marked once the walk is done: the walk's place stays untouched.
  for (uint32_t number : sent) {
    status = get_header(number, 0);
    dmerror("Get netmail", __FILE_NAME__, __LINE__, status, 1);
    // Setting the sent bit also puts the message under kAttrNoExport, so later walks skip it.
    header_info.msg_attr |= kAttrSent;
    status = update_header(header_info);
    dmerror("Update netmail", __FILE_NAME__, __LINE__, status, 1);
  }
  mervask::commit_work({});
  if (!sent.empty()) logprintf("Netmail: %zu message(s) sent", sent.size());
  return static_cast<int>(sent.size());
}
