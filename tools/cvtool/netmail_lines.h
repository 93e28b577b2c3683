// The kludge lines a local netmail message carries, so that the mail
// processor knows where it goes and the far side where it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/cvtool/post_lines.h"

struct fido_point_address {
  fido_address node;
  unsigned point = 0;  // 0: the node itself
};

// "Z:N/F" or "Z:N/F.P" (numbers 0..65535, zone and point at least 1);
// nullopt otherwise.
std::optional<fido_point_address> parse_fido_point_address(std::string_view text);

// text (lines ended by CR LF) with, in front, "\x01INTL <dest node> <own node>",
// "\x01FMPT <n>" when own is a point, "\x01TOPT <n>" when dest is one, and
// "\x01MSGID: <own> <serial as 8 hex digits>", each line ended by CR LF.
std::string netmail_text(const std::string& text, const fido_point_address& own,
                         const fido_point_address& dest, uint32_t serial);
