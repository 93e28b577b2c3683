/*
 * Keeps what cannot be tossed, either as packets of its own beside the bad echoes or by renaming
 * whole inbound files aside. set_aside_part builds the bytes in memory: the header with its
 * password cleared, the part, and an optional zero end mark. It then walks candidate names. A file
 * that already holds the same bytes is reused, a free name is created exclusively, and any failure
 * other than a taken name stops the search. set_aside_inbound tries ".bad", ".bad2" and so on with
 * a rename that never replaces.
 */
#include "mervask/setaside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/fdio.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/screen.h"
#include "platform/dos/files.h"

namespace {

// "/in/ABC.PKT.1" gives "ABC": the directories are cut, then everything from the first dot.
std::string base_of(const char* pkt_name) {
  std::string base(pkt_name);
  std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  std::size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

// pread leaves the file offset alone. A short read loops and EINTR retries, while an early end of
// file counts as an error with errno EIO.
bool read_exactly(int fd, std::vector<uint8_t>& out, long from, long to) {
  out.resize(static_cast<std::size_t>(to - from));
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, from + static_cast<long>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Sizes are compared before reading, so a file of another size is rejected unread. A file that
// cannot be opened counts as not the same.
bool same_content(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<uint8_t> have;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) == bytes.size() &&
              read_exactly(fd, have, 0, static_cast<long>(bytes.size())) && have == bytes;
  ::close(fd);
  return same;
}

bool write_new(const std::string& path, const std::vector<uint8_t>& bytes) {
  // O_EXCL makes creation fail with EEXIST when the name is taken, which the caller reads as a
  // sign to try the next name. A failed write or close removes the partial file and keeps the
  // first errno.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (!base::write_all(fd, bytes.data(), bytes.size())) {
    int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = err;
    return false;
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    errno = err;
    return false;
  }
  return true;
}

}  // namespace

std::string set_aside_part(std::span<const uint8_t> packet, const char* pkt_name,
                           const pkt_header& ph, uint32_t msg_number, long from, long to,
                           const char* ext, bool end_mark) {
  if (from < 0 || to < from || static_cast<std::size_t>(to) > packet.size()) {
    errno = EINVAL;
    return {};
  }
  pkt_header clean = ph;
  // The copy's password is zeroed, so the kept file does not carry the link's packet password.
  std::memset(clean.password, 0, sizeof clean.password);
  const auto head = encode_pkt_header(clean);
  const auto part =
      packet.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  // The vector starts zero-filled, so the two end-mark bytes need no writing.
  std::vector<uint8_t> bytes(head.size() + part.size() + (end_mark ? 2 : 0), 0);
  std::memcpy(bytes.data(), head.data(), head.size());
  if (!part.empty()) std::memcpy(bytes.data() + head.size(), part.data(), part.size());

  const std::string stem = std::string(config().mailcfg.badecho_path) + base_of(pkt_name) + "-" +
                           std::to_string(msg_number);
  std::string path = stem + "." + ext;
  // Names run "ABC-7.cut", "ABC-7.1.cut", "ABC-7.2.cut" and so on, up to 999 of them. When all are
  // taken, the answer is "" with EEXIST.
  for (int k = 1; k < 1000; ++k) {
    if (same_content(path, bytes)) return path;
    if (write_new(path, bytes)) return path;
    // Only a taken name moves on to the next one; any other error stops here with its errno.
    if (errno != EEXIST) return {};
    path = stem + "." + std::to_string(k) + "." + ext;
  }
  errno = EEXIST;
  return {};
}

void set_aside_inbound(const std::string& full, uint64_t size, const std::string& why) {
  std::string to;
  // "X.PKT" tries "X.PKT.bad", then "X.PKT.bad2" and so on up to ".bad99". A failure other than
  // EEXIST stops at once and leaves to empty.
  for (int n = 1; n < 100; ++n) {
    std::string candidate = full + ".bad" + (n == 1 ? std::string() : std::to_string(n));
    if (platform::files().rename_noreplace(full.c_str(), candidate.c_str()) == 0) {
      to = candidate;
      break;
    }
    if (errno != EEXIST) break;
  }
  // The Errors lamp is lit whether or not the rename succeeded.
  mervask::_error(1);
  if (to.empty()) {
    mervask::wprintf(12, "Mail Packet '%s' could not be set aside!", full.c_str());
    logprintf("Mail Packet '%s' (%llu bytes): %s; could not be set aside: %s", full.c_str(),
              static_cast<unsigned long long>(size), why.c_str(), std::strerror(errno));
    return;
  }
  mervask::wprintf(12, "Mail Packet '%s' set aside", full.c_str());
  logprintf("Mail Packet '%s' (%llu bytes): %s; set aside as '%s'", full.c_str(),
            static_cast<unsigned long long>(size), why.c_str(), to.c_str());
}
