#include "mervask/seenby.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mervask/log.h"
#include "mervask/msgbuf.h"

namespace {

constexpr std::string_view kSeenBy = "SEEN-BY";
constexpr std::string_view kPath = "PATH";
// Characters a SEEN-BY section may hold in a work area (its NUL aside).
constexpr std::size_t kSectionMax = kSeenbyAreaSize - 1;
constexpr std::size_t kTextMax = kMsgBufferSize - 1;

std::string_view area_text(const char* area) {
  return std::string_view(area, strnlen(area, kSectionMax));
}

void store_area(char* area, std::string_view s) {
  std::memcpy(area, s.data(), s.size());
  area[s.size()] = '\0';
}

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a number the way scanf's %d does (leading white space, sign, at least
// one digit); the value wraps to 16 bits as the entries always have.
bool scan_int(std::string_view s, std::size_t* i, int16_t* value) {
  std::size_t p = *i;
  while (p < s.size() && is_space(s[p])) ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
  uint16_t v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(s[p] - '0'));
    ++p;
  }
  if (negative) v = static_cast<uint16_t>(0u - v);
  *value = static_cast<int16_t>(v);
  *i = p;
  return true;
}

// An entry read first as "%d/%d", then as "%d": 2 = net/node, 1 = node alone
// (in *a), 0 = unreadable.
int read_entry(std::string_view piece, int16_t* a, int16_t* b) {
  std::size_t i = 0;
  if (!scan_int(piece, &i, a)) return 0;
  if (i < piece.size() && piece[i] == '/') {
    std::size_t j = i + 1;
    if (scan_int(piece, &j, b)) return 2;
  }
  return 1;
}

// A SEEN-BY or PATH entry as net and node: "net/node", or a node alone in the
// net of the entry before. False when the piece is no entry.
bool resolve_entry(std::string_view piece, int16_t prev_net, int16_t* net, int16_t* node) {
  int16_t a = 0, b = 0;
  switch (read_entry(piece, &a, &b)) {
    case 2:
      *net = a;
      *node = b;
      return true;
    case 1:
      *net = prev_net;
      *node = a;
      return true;
    default:
      return false;
  }
}

struct Piece {
  std::size_t pos = 0;
  std::string_view s;
};

// One or two delimiters: compared inline, not a library search per character.
bool is_delim(char c, std::string_view delims) {
  for (char d : delims) {
    if (c == d) return true;
  }
  return false;
}

// The next piece of t from *i cut at any of delims (empty pieces skipped).
std::optional<Piece> next_piece(std::string_view t, std::size_t* i, std::string_view delims) {
  std::size_t p = *i;
  while (p < t.size() && is_delim(t[p], delims)) ++p;
  if (p >= t.size()) {
    *i = p;
    return std::nullopt;
  }
  const std::size_t start = p;
  while (p < t.size() && !is_delim(t[p], delims)) ++p;
  *i = p;
  return Piece{start, t.substr(start, p - start)};
}

bool starts_next_line(std::string_view piece) {
  const char c = piece[0];
  return c == '\n' || c == 'S' || c == 'P' || c == '\x01';
}

// checkpath and checkseenby: the previous net carries over from line to line.
// Calls visit(net, node) for each entry of the lines starting with keyword, in
// order, until it answers true (then true) or an entry does not read (then
// false).
template <class Visit>
bool for_each_entry(std::string_view t, std::string_view keyword, Visit visit) {
  int16_t prev = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t k = t.find(keyword, from);
    if (k == std::string_view::npos) return false;
    const std::size_t blank = t.find(' ', k + keyword.size());
    if (blank == std::string_view::npos) return false;
    std::size_t end = t.find('\r', blank);
    if (end == std::string_view::npos) end = t.size();
    // Whole lines count: a token cut at a fixed width could match a wrong address.
    const std::string_view line = t.substr(blank, end - blank);
    std::size_t i = 0;
    while (auto piece = next_piece(line, &i, " ")) {
      int16_t entry_net, entry_node;
      if (!resolve_entry(piece->s, prev, &entry_net, &entry_node)) return false;
      if (visit(entry_net, entry_node)) return true;
      prev = entry_net;
    }
    from = k + keyword.size();
  }
}

int check_address(std::string_view t, std::string_view keyword, int16_t net, int16_t node) {
  return for_each_entry(t, keyword, [&](int16_t n, int16_t f) { return n == net && f == node; })
             ? 1
             : 0;
}

// The SEEN-BY lines from first_seen_by, or nothing when it is not set.
std::string_view seenby_lines(const current_message& cur) {
  if (cur.first_seen_by == nullptr || cur.first_seen_by < cur.text ||
      cur.first_seen_by >= cur.text + kMsgBufferSize) {
    return {};
  }
  const std::size_t room = static_cast<std::size_t>(cur.text + kMsgBufferSize - cur.first_seen_by);
  return std::string_view(cur.first_seen_by, strnlen(cur.first_seen_by, room));
}

struct InsertPoint {
  std::size_t pos = 0;         // the entry to go in front of, or the end of the last line
  std::size_t line_start = 0;  // the "SEEN-BY" of that line
  bool has_prev = false;       // an entry stands before the point
};

// find_net over t; last_net is the message's. Entries are cut at blanks and CR: a first entry cut
// at blanks only would run on into the next line and could put a SEEN-BY address into a PATH line.
std::optional<InsertPoint> locate(std::string_view t, int16_t net, int16_t node,
                                  int16_t& last_net) {
  std::optional<std::size_t> line_start;
  bool passed = false;
  std::size_t last_passed_end = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t k = t.find(kSeenBy, from);
    if (k == std::string_view::npos) break;
    line_start = k;
    std::size_t i = t.find(' ', k + kSeenBy.size());
    if (i == std::string_view::npos) break;
    bool next_line = false;
    while (auto piece = next_piece(t, &i, " \r")) {
      if (starts_next_line(piece->s)) {
        from = piece->pos;
        next_line = true;
        break;
      }
      int16_t entry_net, entry_node;
      if (!resolve_entry(piece->s, last_net, &entry_net, &entry_node)) return std::nullopt;
      if (entry_net > net || (entry_net == net && entry_node > node)) {
        return InsertPoint{piece->pos, k, passed};
      }
      last_net = entry_net;
      passed = true;
      last_passed_end = piece->pos + piece->s.size();
    }
    if (!next_line) break;
  }
  if (!line_start) return std::nullopt;
  const std::size_t base = passed ? last_passed_end : *line_start;
  const std::size_t cr = t.find('\r', base);
  return InsertPoint{cr == std::string_view::npos ? t.size() : cr, *line_start, passed};
}

// "%d" by hand: snprintf was most of the work of rewriting SEEN-BY lines.
// Answers the end of what it wrote (at most 6 characters).
char* put_decimal(char* out, int16_t n) {
  int v = n;
  if (v < 0) {
    *out++ = '-';
    v = -v;
  }
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

std::string address(int16_t net, int16_t node) {
  char buf[16];
  char* end = put_decimal(buf, net);
  *end++ = '/';
  end = put_decimal(end, node);
  return std::string(buf, end);
}

std::string number(int16_t n) {
  char buf[8];
  return std::string(buf, put_decimal(buf, n));
}

}  // namespace

int checkpath(const current_message& cur, int16_t net, int16_t node) {
  return check_address(std::string_view(cur.text, strnlen(cur.text, kMsgBufferSize)), kPath, net,
                       node);
}

int checkseenby(const current_message& cur, int16_t net, int16_t node) {
  return check_address(seenby_lines(cur), kSeenBy, net, node);
}

void seenby_entries(const current_message& cur, std::vector<seen_entry>& out) {
  out.clear();
  for_each_entry(seenby_lines(cur), kSeenBy, [&](int16_t n, int16_t f) {
    out.push_back({n, f});
    return false;
  });
}

bool seen_in(const std::vector<seen_entry>& entries, int16_t net, int16_t node) {
  for (const seen_entry& e : entries) {
    if (e.net == net && e.node == node) return true;
  }
  return false;
}

char* find_net(current_message& cur, int16_t net, int16_t node, char** line_start) {
  const std::string_view section = area_text(cur.seenby1);
  store_area(cur.seenby2, section);
  const auto point = locate(area_text(cur.seenby2), net, node, cur.last_net);
  if (!point) return nullptr;
  if (line_start != nullptr) *line_start = cur.seenby2 + point->line_start;
  return cur.seenby2 + point->pos;
}

int add_to_seenby(current_message& cur, int16_t net, int16_t node) {
  // Kept between calls so their room is reused: three or more calls a message.
  static std::string section;
  static std::string result;
  section.assign(area_text(cur.seenby1));
  store_area(cur.seenby2, section);
  const auto point = locate(section, net, node, cur.last_net);
  if (!point) {
    logprintf("Could not find position to add seenby #%d", counters.mtotal);
    return 0;
  }
  cur.where_to_add2 = cur.seenby2 + point->pos;
  cur.where_to_add1 = cur.seenby1 + point->pos;

  const std::size_t column = point->pos - point->line_start;
  const std::string_view rest = std::string_view(section).substr(point->pos);
  const bool at_line_end = rest.empty() || rest[0] == '\r';

  std::string entry;
  if (column > 70) {
    entry = "\r\nSEEN-BY: " + address(net, node);
    if (!at_line_end) entry += ' ';
  } else {
    const std::string e =
        (point->has_prev && net == cur.last_net) ? number(node) : address(net, node);
    entry = at_line_end ? " " + e : e + " ";
  }

  if (section.size() + entry.size() > kSectionMax) {
    logprintf("SEEN-BY lines of message #%d too long, %d/%d not added", counters.mtotal, net, node);
    return 0;
  }
  result.assign(section, 0, point->pos);
  result += entry;
  result += rest.substr(0, kSectionMax);
  store_area(cur.seenby1, result);
  return 1;
}

int split_seenbys(current_message& cur) {
  static std::string section;  // reused, as in add_to_seenby
  static std::string out;
  section.assign(area_text(cur.seenby1));
  store_area(cur.seenby2, section);
  const std::string_view t(section);

  std::size_t count = 8;
  bool first_of_line = true;
  std::size_t after = t.size();  // what followed the LF of the last SEEN-BY line

  std::size_t k = t.find(kSeenBy);
  if (k == std::string_view::npos) return 0;
  out.assign(t.substr(0, k));
  out += "SEEN-BY:";
  while (k != std::string_view::npos) {
    std::size_t i = t.find(' ', k + kSeenBy.size());
    if (i == std::string_view::npos) return 0;
    std::optional<std::size_t> lf;
    while (auto piece = next_piece(t, &i, " \r")) {
      if (piece->s[0] == '\n') {
        lf = piece->pos;
        break;
      }
      int16_t entry_net, entry_node;
      if (!resolve_entry(piece->s, cur.last_net, &entry_net, &entry_node))
        return 0;  // the section stays exactly as it was
      if (count > 70) {
        out += "\r\nSEEN-BY:";
        count = 11;
        first_of_line = true;
      }
      std::string written;
      if (entry_net != cur.last_net || first_of_line) {
        written = ' ';
        written += address(entry_net, entry_node);
        cur.last_net = entry_net;
      } else {
        written = ' ';
        written += number(entry_node);
      }
      out += written;
      count += written.size();
      first_of_line = false;
    }
    if (!lf) {
      after = t.size();
      break;
    }
    after = *lf + 1;
    // The SEEN-BY lines end at the first line that is not one; searching on
    // past it would drop the lines in between (the PATH lines).
    k = t.substr(after).starts_with(kSeenBy) ? after : std::string_view::npos;
  }
  out += "\r\n";
  out += t.substr(after);
  if (out.size() > kSectionMax) {
    logprintf("SEEN-BY lines of message #%d too long to rewrap", counters.mtotal);
    return 0;
  }
  store_area(cur.seenby1, out);
  return 0;
}

int add_to_path(current_message& cur, int16_t net, int16_t node) {
  std::memset(cur.seenby1, 0, kSeenbyAreaSize);
  std::memset(cur.seenby2, 0, kSeenbyAreaSize);

  const std::string_view t(cur.text, strnlen(cur.text, kMsgBufferSize));
  std::size_t from = 0;
  if (cur.first_seen_by != nullptr && cur.first_seen_by >= cur.text &&
      cur.first_seen_by < cur.text + t.size()) {
    from = static_cast<std::size_t>(cur.first_seen_by - cur.text);
  }

  // The text up to `keep` stays as it is; only what follows is written, in
  // place, rather than the whole text copied out and back per message.
  std::size_t keep = 0;
  std::string added;
  if (t.find(kPath, from) == std::string_view::npos) {
    const std::size_t sb = t.rfind(kSeenBy);
    const std::size_t lf = sb == std::string_view::npos ? sb : t.find('\n', sb);
    if (lf == std::string_view::npos) {
      logprintf("missing LF on last seenby");
      keep = t.size();
    } else {
      keep = lf;
    }
    added = "\n\x01PATH: " + address(net, node) + "\r\n";
  } else {
    const std::size_t last = t.rfind(kPath);
    const std::string_view tail = t.substr(last);
    std::size_t i = 0;
    while (auto piece = next_piece(tail, &i, " ")) {
      int16_t a = 0, b = 0;
      if (read_entry(piece->s, &a, &b) == 2) cur.last_net = a;
    }
    const std::size_t cr = t.find('\r', last);
    keep = cr == std::string_view::npos ? t.size() : cr;
    if (keep - last > 70) added = "\r\n\x01PATH: ";
    // Appended piece by piece: "literal" + temporary trips GCC 12's -Wrestrict when inlined.
    added += ' ';
    added += net == cur.last_net ? number(node) : address(net, node);
    added += '\r';
  }

  if (keep + added.size() > kTextMax) {
    logprintf("Message #%d too long, %d/%d not added to PATH", counters.mtotal, net, node);
    return 0;
  }
  std::memcpy(cur.text + keep, added.data(), added.size());
  cur.text[keep + added.size()] = '\0';
  return 1;
}

int hide_seenbys(current_message& cur) {
  const std::string_view t = area_text(cur.seenby2);
  std::string out;
  std::size_t k = t.find(kSeenBy);
  while (k != std::string_view::npos) {
    const std::size_t next = t.find(kSeenBy, k + kSeenBy.size());
    std::size_t end = next == std::string_view::npos ? t.size() : next;
    if (next != std::string_view::npos && t[next - 1] == '\x01') --end;
    out += '\x01';
    out += t.substr(k, end - k);
    k = next;
  }
  if (out.size() > kSectionMax) {
    logprintf("SEEN-BY lines of message #%d too long to hide", counters.mtotal);
    store_area(cur.seenby1, t);
    return 0;
  }
  store_area(cur.seenby1, out);
  return 1;
}

int load_seenby_section(char* area, const char* from) {
  const std::size_t n = strnlen(from, kSeenbyAreaSize);
  if (n > kSectionMax) {
    logprintf("SEEN-BY lines of message #%d longer than %zu characters", counters.mtotal,
              kSectionMax);
    area[0] = '\0';
    return 0;
  }
  store_area(area, std::string_view(from, n));
  return 1;
}
