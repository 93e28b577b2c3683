#include "bfiles/info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/le.h"
#include "bfiles/console.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "bfiles/host.h"

char info_name[90];
int info_handle = -1;
int info_sz = sizeof(info_rec);
info_rec info_info;

namespace {

// The file is little-endian on disk whatever the host; decode it explicitly.
void decode(const unsigned char* b) {
  info_info.high_msg_number = base::get_le32(b);
  info_info.low_msg_number = base::get_le32(b + 4);
  info_info.msg_total = base::get_le32(b + 8);
}

void encode(unsigned char* b) {
  const uint32_t v[3] = {info_info.high_msg_number, info_info.low_msg_number, info_info.msg_total};
  for (size_t f = 0; f < 3; ++f) {
    for (size_t i = 0; i < 4; ++i) b[f * 4 + i] = static_cast<unsigned char>(v[f] >> (8 * i));
  }
}

// Reads the file's first bytes over info_info: a short read (an emptied or cut
// file) keeps the bytes not read as the record held them, so numbering goes on
// from the last number this program knew rather than from 1.
void read_over_record(int fd) {
  unsigned char buf[12];
  encode(buf);
  if (::read(fd, buf, sizeof buf) > 0) decode(buf);
}

}  // namespace

int setup_info(const char* dir) {
  info_sz = sizeof(info_rec);
  // A record read from another file is no value for this one.
  std::memset(&info_info, 0, sizeof info_info);
  int n = std::snprintf(info_name, sizeof info_name, "%sMSGINFO.CV", dir);
  if (n < 0 || static_cast<size_t>(n) >= sizeof info_name) {
    info_name[0] = '\0';
    return 1;
  }
  return 0;
}

int open_info() {
  info_handle = opens(info_name, O_RDWR | O_CREAT, dos::Share::kDenyReadWrite, 0666);
  if (info_handle < 0) {
    int err = errno;
    dmstatus = 3;
    std::snprintf(error_message, sizeof error_message, "Open Info failed(%d): %s", err,
                  std::strerror(err));
    console_write(error_message);
    bfiles::log("%s", error_message);
    dmerror(error_message, __FILE_NAME__, __LINE__, 3, 1);
    return 3;  // only reached when the host's fatal path returns
  }
  read_over_record(info_handle);
  return 0;
}

int update_info() {
  unsigned char buf[12];
  encode(buf);
  ::lseek(info_handle, 0, SEEK_SET);
  ssize_t put = ::write(info_handle, buf, sizeof buf);
  (void)put;
  return 0;
}

int close_info() {
  if (info_handle >= 0) ::close(info_handle);
  info_handle = -1;
  return 0;
}

int create_info(const char* path) {
  std::memset(&info_info, 0, sizeof info_info);
  info_sz = sizeof(info_rec);
  int fd = dos::share_open(path, O_RDWR | O_CREAT, dos::Share::kDenyNone, 0666);
  if (fd < 0) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "Error on create of %s ", path);
    bfiles::log("%s", msg);
    console_write(msg);
    return 1;
  }
  unsigned char zeros[12] = {};
  ssize_t put = ::write(fd, zeros, sizeof zeros);
  if (put != static_cast<ssize_t>(sizeof zeros)) {
    bfiles::log("error on create of info");
    console_write("error on create of info\n");
    ::close(fd);
    return 2;
  }
  ::close(fd);
  return 0;
}

uint32_t take_msg_number() {
  open_info();
  uint32_t n = ++info_info.high_msg_number;
  if (info_info.low_msg_number == 0) info_info.low_msg_number = n;
  ++info_info.msg_total;
  update_info();
  close_info();
  return n;
}

info_check check_info(const info_rec& file, long file_bytes, const base_numbers& base) {
  info_check c;
  const bool contradicts = file.low_msg_number > file.high_msg_number ||
                           (file.high_msg_number != 0) != (file.low_msg_number != 0) ||
                           (file.high_msg_number == 0 && file.msg_total != 0) ||
                           (file.high_msg_number != 0 &&
                            file.msg_total > file.high_msg_number - file.low_msg_number + 1);
  c.damaged = (file_bytes != 0 && file_bytes != static_cast<long>(sizeof(info_rec))) ||
              contradicts || file.high_msg_number < base.high;
  c.fixed = file;
  if (c.damaged) c.fixed.high_msg_number = base.high;
  // A copy: info_rec is packed, and a reference to its field may be misaligned.
  uint32_t low = c.fixed.low_msg_number;
  if (base.count == 0) {
    if (low > c.fixed.high_msg_number || (c.fixed.high_msg_number != 0) != (low != 0)) {
      low = c.fixed.high_msg_number != 0 ? 1 : 0;
    }
  } else if (low == 0 || low > base.low || low > c.fixed.high_msg_number) {
    low = base.low;
  }
  c.fixed.low_msg_number = low;
  c.fixed.msg_total = base.count;
  c.changed = c.fixed.high_msg_number != file.high_msg_number ||
              c.fixed.low_msg_number != file.low_msg_number ||
              c.fixed.msg_total != file.msg_total ||
              file_bytes != static_cast<long>(sizeof(info_rec));
  if (file_bytes == 0 && base.count == 0 && file.high_msg_number == 0) c.changed = false;
  return c;
}

info_check reconcile_info(info_rec* was) {
  info_check c;
  *was = info_info;
  // Quietly: this also runs on the way out, where a fatal report cannot end
  // the program again.
  if (info_name[0] == '\0') return c;
  info_handle = opens(info_name, O_RDWR | O_CREAT, dos::Share::kDenyReadWrite, 0666);
  if (info_handle < 0) return c;
  // The check judges the file as it stands, so what it lacks counts as zero.
  std::memset(&info_info, 0, sizeof info_info);
  read_over_record(info_handle);
  struct stat st {};
  const long bytes = ::fstat(info_handle, &st) == 0 ? static_cast<long>(st.st_size) : 12;
  *was = info_info;
  base_numbers base;
  if (header_numbers(&base.count, &base.low, &base.high) == 0) {
    c = check_info(info_info, bytes, base);
    if (c.changed) {
      info_info = c.fixed;
      update_info();
      if (bytes > static_cast<long>(sizeof(info_rec))) {
        static_cast<void>(::ftruncate(info_handle, sizeof(info_rec)));
      }
    }
  }
  close_info();
  return c;
}
