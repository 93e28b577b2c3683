/*
 * Keeps the list of packets awaiting hand-over as a text file in the outbound directory. Parsing
 * filters and deduplicates names, reading takes the whole file before parsing, and writing
 * replaces the file through a synced temporary renamed over it. It also finds temporary files that
 * a killed archiver left behind.
 */
#include "mervask/handover.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/fdio.h"
#include "base/text.h"
#include "mervask/owner_only.h"
#include "mervask/w_arc.h"
#include "platform/dos/dos.h"

namespace {

bool ends_with_pkt(std::string_view name) {
  // A name must have at least five characters, so ".PKT" alone, with no stem, is rejected.
  if (name.size() < 5) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && std::toupper(static_cast<unsigned char>(ext[1])) == 'P' &&
         std::toupper(static_cast<unsigned char>(ext[2])) == 'K' &&
         std::toupper(static_cast<unsigned char>(ext[3])) == 'T';
}

bool write_all(int fd, const std::string& text) {
  return base::write_all(fd, text.data(), text.size());
}

}  // namespace

std::vector<std::string> parse_handover_list(std::string_view text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (auto next = base::next_line(text, pos)) {
    const std::string_view line = *next;
    if (!is_plain_file_name(line) || !ends_with_pkt(line)) continue;
    std::string name(line);
    // The linear search keeps each name's first occurrence and the file's order.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string format_handover_list(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += n + "\n";
  return text;
}

std::vector<std::string> read_handover_list(const std::string& dir) {
  const std::string path = dir + kHandoverListName;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // EINTR retries; any other read error ends the read, and the text read so far is still parsed.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_handover_list(text);
}

bool write_handover_list(const std::string& dir, const std::vector<std::string>& names) {
  const std::string path = dir + kHandoverListName;
  // An empty list removes the file, and a file already gone counts as success.
  if (names.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  const std::string temp = dir + "MERVASK.PN$";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnlyMode);
  if (fd < 0) return false;
  bool ok = write_all(fd, format_handover_list(names)) && ::fdatasync(fd) == 0;
  int err = errno;
  // close runs even after a failed write, and a failing close also fails the call.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  // On failure the temporary file is removed and the failing step's errno is restored for the
  // caller; the old list stays in place.
  err = errno;
  ::unlink(temp.c_str());
  errno = err;
  return false;
}

std::vector<std::string> stale_archiver_files(const std::string& dir) {
  static constexpr std::string_view kZip = "zi??????";
  static constexpr std::string_view kArj = "ARJTEMP.$??";
  std::vector<std::string> zip;
  std::vector<std::string> arj;
  for (const dos::FoundFile& f : dos::find_files(dir, {kZip, kArj})) {
    if (dos::wildcard_match(kZip, f.name)) {
      // Only zip matches without a dot are kept.
      if (f.name.find('.') == std::string::npos) zip.push_back(f.name);
    } else {
      // Anything else came from the ARJ pattern, and its last two characters must both be digits,
      // e.g. "ARJTEMP.$07".
      const std::string tail = f.name.substr(f.name.size() - 2);
      if (std::isdigit(static_cast<unsigned char>(tail[0])) &&
          std::isdigit(static_cast<unsigned char>(tail[1]))) {
        arj.push_back(f.name);
      }
    }
  }
  zip.insert(zip.end(), arj.begin(), arj.end());
  return zip;
}
