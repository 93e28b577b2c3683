#include "mervask/badecho.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "mervask/crashpoint.h"
#include "mervask/fatal.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/msgbuf.h"
#include "mervask/outjournal.h"
#include "mervask/owner_only.h"
#include "mervask/screen.h"
#include "platform/dos/files.h"

char bad_name[80] = {};
std::FILE* bad_file = nullptr;
uint8_t bad_open = 0;

namespace {

constexpr std::size_t kBadStreamBuffer = 5000;
char bad_stream_buffer[kBadStreamBuffer];

// What the open bad packet looked like before this inbound packet wrote to it.
bool bad_created = false;
long bad_start = 0;

[[noreturn]] void bad_fatal(const char* screen_fmt, const char* path) {
  mervask::wprintf(12, screen_fmt, path);
  logprintf(screen_fmt, path);
  std::fprintf(stderr, "Bad open: %s\n", std::strerror(errno));
  alert();
  mervask::fatal_exit(1);
}

[[noreturn]] void bad_write_failed() {
  mervask::wprintf(12, "Error writing bad packet '%s'", bad_name);
  alert();
  logprintf("Error writing bad packet '%s': %s", bad_name, std::strerror(errno));
  mervask::fatal_exit(1);
}

// Reads the file to find where a new message may go.
long append_offset_of(std::FILE* f) {
  std::vector<unsigned char> data;
  unsigned char chunk[8192];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  return bad_append_offset(data.data(), data.size());
}

bool form_bad_name(const char* pkt_name) {
  std::string base(pkt_name);
  std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  std::size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string path = std::string(config().mailcfg.badecho_path) + base + ".bad";
  if (path.size() >= sizeof bad_name) return false;
  std::memcpy(bad_name, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

long bad_append_offset(const unsigned char* data, std::size_t size) {
  pkt_contents c = parse_packet(std::span<const uint8_t>(data, size));
  switch (c.status) {
    case pkt_parse_status::short_header:
      return 0;
    case pkt_parse_status::ok:
      return static_cast<long>(c.end_offset - 2);
    case pkt_parse_status::cut_in_string:
      return static_cast<long>(c.messages.back().offset);
    case pkt_parse_status::no_end_mark:
    case pkt_parse_status::cut_in_msg_header:
      return static_cast<long>(c.end_offset);
  }
  return 0;
}

int write_to_bad_msg(const current_message& msg, const pkt_header& inbound_header,
                     const pkt_msg_header& mh, const char* pkt_name) {
  // The uplink's session password stays out of a file that is kept for the sysop.
  pkt_header ph = inbound_header;
  std::memset(ph.password, 0, sizeof ph.password);
  if (!bad_open) {
    if (!form_bad_name(pkt_name)) {
      errno = ENAMETOOLONG;
      bad_fatal("Unable to create bad packet '%s'", bad_name);
    }
    struct stat st {};
    if (stat(bad_name, &st) == 0) {
      const int fd = platform::files().open(bad_name, O_RDWR);
      bad_file = fd >= 0 ? platform::files().stream(fd, "r+b") : nullptr;
      if (bad_file == nullptr) {
        if (fd >= 0) ::close(fd);
        bad_fatal("Unable to open bad packet '%s'", bad_name);
      }
      make_owner_only(bad_name);
      bad_created = false;
      bad_start = append_offset_of(bad_file);
      if (std::setvbuf(bad_file, bad_stream_buffer, _IOFBF, sizeof bad_stream_buffer) != 0) {
        bad_fatal("Unable to open bad packet '%s'", bad_name);
      }
      bad_open = 1;
      journal_bad_opened(bad_name, bad_start, false);
      // A file too short to hold a header gets this packet's header afresh.
      if (bad_start == 0) {
        if (std::fseek(bad_file, 0, SEEK_SET) != 0 || !write_pkt_header(bad_file, ph)) {
          bad_write_failed();
        }
      } else if (std::fseek(bad_file, bad_start, SEEK_SET) != 0) {
        bad_write_failed();
      }
    } else {
      const int fd =
          platform::files().open(bad_name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnlyMode);
      bad_file = fd >= 0 ? platform::files().stream(fd, "w+b") : nullptr;
      if (bad_file == nullptr) {
        if (fd >= 0) ::close(fd);
        bad_fatal("Unable to create bad packet '%s'", bad_name);
      }
      std::setvbuf(bad_file, bad_stream_buffer, _IOFBF, sizeof bad_stream_buffer);
      bad_created = true;
      bad_start = 0;
      bad_open = 1;
      journal_bad_opened(bad_name, 0, true);
      if (!write_pkt_header(bad_file, ph)) bad_write_failed();
    }
  }
  if (!write_pkt_message(bad_file, mh, msg.timedate, msg.to_user, msg.from_user, msg.subject,
                         msg.text)) {
    bad_write_failed();
  }
  crash_point("bad-message");
  return 1;
}

int close_bad() {
  if (!bad_open) return 0;
  if (!write_pkt_end(bad_file) || std::fflush(bad_file) != 0) bad_write_failed();
  // Whatever an earlier run left behind the new end mark is not packet data.
  long end = std::ftell(bad_file);
  if (end > 0 && platform::files().ftruncate(platform::files().descriptor(bad_file), end) != 0)
    bad_write_failed();
  if (std::fclose(bad_file) != 0) {
    bad_file = nullptr;
    bad_open = 0;
    bad_write_failed();
  }
  bad_file = nullptr;
  bad_open = 0;
  journal_bad_closed(bad_name, end);
  return 0;
}

void cut_back_bad() {
  if (!bad_open) return;
  __fpurge(bad_file);
  if (bad_created) {
    std::fclose(bad_file);
    platform::files().unlink(bad_name);
  } else {
    long keep = bad_start < static_cast<long>(kPktHeaderSize) ? 0 : bad_start;
    if (platform::files().ftruncate(platform::files().descriptor(bad_file), keep) == 0 &&
        keep > 0) {
      static const unsigned char kEnd[2] = {0, 0};
      if (platform::files().pwrite(platform::files().descriptor(bad_file), kEnd, 2, keep) != 2) {
        logprintf("Bad packet '%s': end mark could not be restored", bad_name);
      }
    }
    std::fclose(bad_file);
  }
  bad_file = nullptr;
  bad_open = 0;
}
