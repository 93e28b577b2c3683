/*
 * Parses FidoNet addresses, finds the NODE address in a control text, hands out MSGID serials from
 * a locked counter file and wraps message text in MSGID, tear and Origin lines. read_number does
 * the digit work for parse_fido_address, which node_of_control_text applies to the first NODE line
 * it meets. The post command calls next_msgid_serial inside its transaction, then passes the
 * serial to echomail_text, which puts it in the MSGID kludge.
 */
#include "tools/cvtool/post_lines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fidonet/cntl_parse.h"

namespace {

// Reads at most six digits from i and moves i past them. It fails when no digit is there or the
// value is above max, e.g. "65536" with max 65535. Leading zeros count toward the six, so
// "0000001" stops after six zeros and leaves its caller on the '1'.
bool read_number(std::string_view s, std::size_t& i, unsigned max, unsigned& out) {
  const std::size_t start = i;
  unsigned long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 6) {
    v = v * 10 + static_cast<unsigned long>(s[i] - '0');
    ++i;
  }
  if (i == start || v > max) return false;
  out = static_cast<unsigned>(v);
  return true;
}

std::string address_text(const fido_address& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

// Closes the descriptor (and so drops its lock) on every way out.
struct fd_guard {
  int fd;
  ~fd_guard() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Only the zone must be nonzero. Anything after the node is refused, so "2:5020/1.5" gives nullopt
// while "2:5020/0" gives {2, 5020, 0}.
std::optional<fido_address> parse_fido_address(std::string_view text) {
  fido_address a;
  std::size_t i = 0;
  if (!read_number(text, i, 65535, a.zone) || a.zone == 0) return std::nullopt;
  if (i >= text.size() || text[i++] != ':') return std::nullopt;
  if (!read_number(text, i, 65535, a.net)) return std::nullopt;
  if (i >= text.size() || text[i++] != '/') return std::nullopt;
  if (!read_number(text, i, 65535, a.node) || i != text.size()) return std::nullopt;
  return a;
}

std::optional<fido_address> node_of_control_text(std::string_view text) {
  std::size_t pos = 0;
  std::string line;
  while (next_cntl_line(text, pos, line)) {
    const auto [keyword, value] = split_keyword_line(line);
    if (keyword.size() != 4 || strncasecmp(keyword.data(), "NODE", 4) != 0) continue;
    // A value of only blanks gives start and end at its size, so the empty word is parsed and
    // fails. The search ends at the first NODE line even then, and later NODE lines are never
    // tried.
    const std::size_t start = std::min(value.find_first_not_of(' '), value.size());
    const std::size_t end = std::min(value.find(' ', start), value.size());
    return parse_fido_address(value.substr(start, end - start));
  }
  return std::nullopt;
}

std::optional<uint32_t> next_msgid_serial(const std::string& base_dir, std::string& error) {
  const std::string path = base_dir + kMsgidFileName;
  // O_NOFOLLOW refuses a symbolic link as the last path part. O_CREAT makes a missing file with
  // mode 0644, which then reads as an unknown number.
  fd_guard f{::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)};
  if (f.fd < 0) {
    error = path + ": cannot be opened: " + std::strerror(errno);
    return std::nullopt;
  }
  // Blocks until no other holder has the lock. fd_guard keeps it held until return, so the read
  // and the write form one step.
  if (::flock(f.fd, LOCK_EX) != 0) {
    error = path + ": cannot be locked: " + std::strerror(errno);
    return std::nullopt;
  }
  char buf[16] = {};
  ssize_t got = ::pread(f.fd, buf, 8, 0);
  uint32_t last = 0;
  // Only eight lowercase hex digits are read as a number. A shorter file or uppercase digits count
  // as unknown.
  bool known = got == 8;
  for (int k = 0; known && k < 8; ++k) {
    const char c = buf[k];
    unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                            : 16;
    if (digit == 16) known = false;
    // For "0000001f" this gives 31, so the serial is 32 and "00000020\n" is written back. A stored
    // ffffffff wraps to 0 in uint32_t.
    last = last << 4 | digit;
  }
  if (!known) last = static_cast<uint32_t>(std::time(nullptr));
  const uint32_t serial = last + 1;
  std::snprintf(buf, sizeof buf, "%08x\n", serial);
  // Nine bytes, the eight digits and a newline. The truncate drops any longer old content, and
  // fsync puts the number on disk before it is used in a message.
  if (::pwrite(f.fd, buf, 9, 0) != 9 || ::ftruncate(f.fd, 9) != 0 || ::fsync(f.fd) != 0) {
    error = path + ": cannot be written: " + std::strerror(errno);
    return std::nullopt;
  }
  return serial;
}

std::string echomail_text(const std::string& text, const fido_address& own, uint32_t serial,
                          std::string_view tear, std::string_view origin) {
  const std::string own_text = address_text(own);
  char msgid[64];
  // The leading \x01 byte marks the line as a kludge.
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: %s %08x\r\n", own_text.c_str(), serial);
  const std::string tail = " (" + own_text + ")";
  static constexpr std::string_view kLead = " * Origin: ";
  // Lead and tail are taken from the 79 allowed characters. With own 2:5020/1 the tail "
  // (2:5020/1)" is 11 characters, so room is 79 - 11 - 11 = 57. The longest address gives a
  // 20-character tail, so room stays at or above 48.
  const std::size_t room = kOriginLineMax - kLead.size() - tail.size();
  if (origin.size() > room) origin = origin.substr(0, room);
  std::string out = msgid;
  out += text;
  // Text from bbs_text already ends in CR LF. This check only gives a line end to text passed in
  // without one.
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  out += "--- ";
  out += tear;
  out += "\r\n";
  out += kLead;
  out += origin;
  out += tail;
  out += "\r\n";
  return out;
}
