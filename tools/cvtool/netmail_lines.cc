/*
 * Parses node and point addresses and builds outgoing netmail text. The INTL line, the optional
 * FMPT and TOPT lines and the MSGID line, each ^A-led and CR LF ended, are put in front of the
 * message text. node_text and full_text format the addresses those lines carry.
 */
#include "tools/cvtool/netmail_lines.h"

#include <cstdio>

namespace {

std::string node_text(const fido_address& a) {
  char text[40];
  std::snprintf(text, sizeof text, "%d:%d/%d", static_cast<int>(a.zone), static_cast<int>(a.net),
                static_cast<int>(a.node));
  return text;
}

std::string full_text(const fido_point_address& a) {
  std::string out = node_text(a.node);
  if (a.point != 0) {
    out += '.';
    out += std::to_string(a.point);
  }
  return out;
}

// A kludge line: ^A, the text, CR LF.
void add_kludge(std::string& out, const std::string& text) {
  out += '\x01';
  out += text;
  out += "\r\n";
}

}  // namespace

std::optional<fido_point_address> parse_fido_point_address(std::string_view text) {
  fido_point_address a;
  const std::size_t dot = text.find('.');
  // Without a dot, substr(0, npos) is the whole text.
  auto node = parse_fido_address(text.substr(0, dot));
  if (!node) return std::nullopt;
  a.node = *node;
  if (dot == std::string_view::npos) return a;
  std::string_view p = text.substr(dot + 1);
  // Allowing at most five digits keeps v small before the range check. An empty point ("2:250/1.")
  // and point 0 are both rejected.
  if (p.empty() || p.size() > 5) return std::nullopt;
  unsigned long v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v == 0 || v > 65535) return std::nullopt;
  a.point = static_cast<unsigned>(v);
  return a;
}

std::string netmail_text(const std::string& text, const fido_point_address& own,
                         const fido_point_address& dest, uint32_t serial) {
  std::string out;
  // The destination comes before the origin, e.g. "INTL 2:250/2 2:250/1".
  add_kludge(out, "INTL " + node_text(dest.node) + ' ' + node_text(own.node));
  if (own.point != 0) add_kludge(out, "FMPT " + std::to_string(own.point));
  if (dest.point != 0) add_kludge(out, "TOPT " + std::to_string(dest.point));
  char id[16];
  // The serial is written as eight lowercase hex digits with leading zeros; for example, 255 gives
  // 000000ff.
  std::snprintf(id, sizeof id, "%08x", serial);
  add_kludge(out, "MSGID: " + full_text(own) + ' ' + id);
  out += text;
  return out;
}
