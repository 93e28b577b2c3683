#include "tools/cvtool/netmail_lines.h"

#include <cstdio>

namespace {

std::string node_text(const fido_address& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

std::string full_text(const fido_point_address& a) {
  std::string out = node_text(a.node);
  if (a.point != 0) out += "." + std::to_string(a.point);
  return out;
}

}  // namespace

std::optional<fido_point_address> parse_fido_point_address(std::string_view text) {
  fido_point_address a;
  const std::size_t dot = text.find('.');
  auto node = parse_fido_address(text.substr(0, dot));
  if (!node) return std::nullopt;
  a.node = *node;
  if (dot == std::string_view::npos) return a;
  std::string_view p = text.substr(dot + 1);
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
  std::string out = "\x01INTL " + node_text(dest.node) + " " + node_text(own.node) + "\r\n";
  if (own.point != 0)
    out +=
        "\x01"
        "FMPT " +
        std::to_string(own.point) + "\r\n";
  if (dest.point != 0) out += "\x01TOPT " + std::to_string(dest.point) + "\r\n";
  char id[16];
  std::snprintf(id, sizeof id, "%08x", serial);
  out += "\x01MSGID: " + full_text(own) + " " + id + "\r\n";
  return out + text;
}
