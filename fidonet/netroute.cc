/*
 * Reads and writes FidoNet addresses, parses ROUTE lines and picks the next hop for netmail, all
 * through one number reader that accepts only 0..65535. Each parser shortens a string_view as it
 * reads, so any character left after the last number fails the text. parse_route builds the rules
 * that next_hop walks, and the has_line test comes from the caller.
 */
#include "fidonet/netroute.h"

#include <charconv>

namespace {

// Removes the number from s only on success; otherwise s and out are unchanged. A sign, a missing
// number or a value above 65535 fails, and trailing text stays in s: "12x" gives 12 and leaves
// "x".
bool read_number(std::string_view& s, int& out) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end == s.data() || v > 65535) return false;
  out = static_cast<int>(v);
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  return true;
}

bool take(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// Runs of spaces and tabs separate words and no empty word is produced, so "  a\tb " gives "a" and
// "b".
std::vector<std::string_view> words_of(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A "*" at any level ends the pattern and leaves that level and all later ones at -1: "2:*" gives
// zone 2 with net and node -1. A zero zone, a point or trailing text fails.
std::optional<route_pattern> parse_pattern(std::string_view s) {
  route_pattern p;
  if (s == "*") return p;
  if (!read_number(s, p.zone) || p.zone == 0 || !take(s, ':')) return std::nullopt;
  if (s == "*") return p;
  if (!read_number(s, p.net) || !take(s, '/')) return std::nullopt;
  if (s == "*") return p;
  if (!read_number(s, p.node) || !s.empty()) return std::nullopt;
  return p;
}

bool matches(const route_pattern& p, const net_address& a) {
  return (p.zone < 0 || p.zone == a.zone) && (p.net < 0 || p.net == a.net) &&
         (p.node < 0 || p.node == a.node);
}

// The rest of the line after a kludge word, when line (after its 0x01) starts
// with it.
std::optional<std::string_view> kludge_value(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return std::nullopt;
  line.remove_prefix(word.size());
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

}  // namespace

// A "." must be followed by a number: "2:5020/100." fails, while "2:5020/100.0" reads with point
// 0.
std::optional<net_address> parse_net_address(std::string_view s) {
  net_address a;
  if (!read_number(s, a.zone) || a.zone == 0 || !take(s, ':') || !read_number(s, a.net) ||
      !take(s, '/') || !read_number(s, a.node))
    return std::nullopt;
  if (take(s, '.') && !read_number(s, a.point)) return std::nullopt;
  if (!s.empty()) return std::nullopt;
  return a;
}

std::string net_address_text(const net_address& a) {
  std::string out = std::to_string(a.zone);
  out += ':';
  out += std::to_string(a.net);
  out += '/';
  out += std::to_string(a.node);
  if (a.point != 0) {
    out += '.';
    out += std::to_string(a.point);
  }
  return out;
}

// Fails the whole line at the first pattern that does not read, and rejects a via address that
// carries a point.
std::optional<route_rule> parse_route(std::string_view value, std::string& error) {
  std::vector<std::string_view> words = words_of(value);
  if (words.size() < 2) {
    error = "ROUTE needs a via address and at least one pattern";
    return std::nullopt;
  }
  route_rule rule;
  auto via = parse_net_address(words[0]);
  if (!via || via->point != 0) {
    error = "ROUTE via address is not Z:N/F";
    return std::nullopt;
  }
  rule.via = *via;
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto p = parse_pattern(words[i]);
    if (!p) {
      error = "ROUTE pattern is not Z:N/F, Z:N/*, Z:* or *";
      return std::nullopt;
    }
    rule.patterns.push_back(*p);
  }
  return rule;
}

std::optional<net_address> next_hop(const net_address& dest, const std::vector<route_rule>& rules,
                                    const std::function<bool(const net_address&)>& has_line) {
  net_address boss = dest;
  boss.point = 0;
  if (has_line(boss)) return boss;
  for (const route_rule& rule : rules) {
    for (const route_pattern& p : rule.patterns) {
      if (matches(p, boss) && has_line(rule.via)) return rule.via;
    }
  }
  return std::nullopt;
}

// A CR LF pair leaves an empty line, which is skipped like every line not starting with 0x01.
std::optional<netmail_addresses> read_netmail_addresses(std::string_view text) {
  std::optional<netmail_addresses> found;
  int topt = 0, fmpt = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line.front() != '\x01') continue;
    line.remove_prefix(1);
    if (auto v = kludge_value(line, "INTL ")) {
      std::vector<std::string_view> w = words_of(*v);
      // Uses the first INTL whose two addresses read without points; an INTL that fails this check
      // does not block a later one.
      if (w.size() != 2 || found) continue;
      auto dest = parse_net_address(w[0]);
      auto orig = parse_net_address(w[1]);
      if (dest && orig && dest->point == 0 && orig->point == 0) found = {*dest, *orig};
    } else if (auto t = kludge_value(line, "TOPT ")) {
      std::string_view s = *t;
      // The last TOPT line wins; an unreadable value resets the point to 0.
      if (!read_number(s, topt)) topt = 0;
    } else if (auto f = kludge_value(line, "FMPT ")) {
      std::string_view s = *f;
      if (!read_number(s, fmpt)) fmpt = 0;
    }
  }
  // Points are set after the scan, so TOPT and FMPT count before or after INTL.
  if (found) {
    found->dest.point = topt;
    found->orig.point = fmpt;
  }
  return found;
}
