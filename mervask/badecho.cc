/*
 * Writes unknown-area echomail into one bad packet per inbound packet, with every piece of state
 * held in the single bad() record. The first write_to_bad_msg call for a packet forms the name,
 * then either continues the existing file at the offset bad_append_offset finds or creates it with
 * a fresh header; later calls only append messages. close_bad then ends the file with its end mark
 * and trims what lies behind it, while cut_back_bad instead undoes everything written for the
 * current inbound packet. Exactly one of the two must follow the writes before the next inbound
 * packet's first write.
 */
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

namespace {

// Bytes of the full buffer handed to setvbuf for the bad packet's stream.
constexpr std::size_t kBadStreamBuffer = 5000;

// The bad packet of the inbound packet being tossed.
struct bad_packet {
  char name[80] = {};         // its full path
  std::FILE* file = nullptr;  // its stream while open
  bool open = false;
  char buffer[kBadStreamBuffer];  // the stream's
  // What it looked like before this inbound packet wrote to it.
  bool created = false;
  // Offset where this inbound packet's writing began; cut_back_bad cuts the file back to it.
  long start = 0;
};

// Never destroyed: stdio may still flush the stream after static destructors
// have run.
bad_packet& bad() {
  static auto* packet = new bad_packet();
  return *packet;
}

[[noreturn]] void bad_fatal(const char* screen_fmt, const char* path) {
  mervask::wprintf(12, screen_fmt, path);
  logprintf(screen_fmt, path);
  std::fprintf(stderr, "Bad open: %s\n", std::strerror(errno));
  alert();
  mervask::fatal_exit(1);
}

[[noreturn]] void bad_write_failed() {
  mervask::wprintf(12, "Error writing bad packet '%s'", bad().name);
  alert();
  logprintf("Error writing bad packet '%s': %s", bad().name, std::strerror(errno));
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

// A path such as "in/0A1B2C3D.PKT" gives badecho_path + "0A1B2C3D.bad", cut at the first dot.
// Answers false when the result would not fit in name's 80 bytes with its terminator.
bool form_bad_name(const char* pkt_name) {
  std::string base(pkt_name);
  std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  std::size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string path = std::string(config().mailcfg.badecho_path) + base + ".bad";
  if (path.size() >= sizeof bad().name) return false;
  std::memcpy(bad().name, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

long bad_append_offset(const unsigned char* data, std::size_t size) {
  pkt_contents c = parse_packet(std::span<const uint8_t>(data, size));
  switch (c.status) {
    case pkt_parse_status::short_header:
      return 0;
    case pkt_parse_status::ok:
      // The end mark's two bytes are written over, so the new messages go where it was.
      return static_cast<long>(c.end_offset - 2);
    case pkt_parse_status::cut_in_string:
      // The last message is cut inside its strings, so it is dropped: writing starts where that
      // message began.
      return static_cast<long>(c.messages.back().offset);
    case pkt_parse_status::no_end_mark:
    case pkt_parse_status::cut_in_msg_header:
      // Without a usable end mark or with a cut message header, writing starts right after the
      // last whole part the parse recognised.
      return static_cast<long>(c.end_offset);
  }
  // Reached only for a status value outside the cases above.
  return 0;
}

int write_to_bad_msg(const current_message& msg, const pkt_header& inbound_header,
                     const pkt_msg_header& mh, const char* pkt_name) {
  bad_packet& b = bad();
  // The uplink's session password stays out of a file that is kept for the sysop.
  pkt_header ph = inbound_header;
  std::memset(ph.password, 0, sizeof ph.password);
  if (!b.open) {
    if (!form_bad_name(pkt_name)) {
      errno = ENAMETOOLONG;
      bad_fatal("Unable to create bad packet '%s'", b.name);
    }
    struct stat st {};
    // An existing file is continued rather than replaced.
    if (stat(b.name, &st) == 0) {
      const int fd = platform::files().open(b.name, O_RDWR);
      b.file = fd >= 0 ? platform::files().stream(fd, "r+b") : nullptr;
      if (b.file == nullptr) {
        if (fd >= 0) ::close(fd);
        bad_fatal("Unable to open bad packet '%s'", b.name);
      }
      make_owner_only(b.name);
      b.created = false;
      b.start = append_offset_of(b.file);
      if (std::setvbuf(b.file, b.buffer, _IOFBF, sizeof b.buffer) != 0) {
        bad_fatal("Unable to open bad packet '%s'", b.name);
      }
      b.open = true;
      journal_bad_opened(b.name, b.start, false);
      // A file too short to hold a header gets this packet's header afresh.
      if (b.start == 0) {
        if (std::fseek(b.file, 0, SEEK_SET) != 0 || !write_pkt_header(b.file, ph)) {
          bad_write_failed();
        }
      } else if (std::fseek(b.file, b.start, SEEK_SET) != 0) {
        bad_write_failed();
      }
    } else {
      const int fd =
          platform::files().open(b.name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnlyMode);
      b.file = fd >= 0 ? platform::files().stream(fd, "w+b") : nullptr;
      if (b.file == nullptr) {
        if (fd >= 0) ::close(fd);
        bad_fatal("Unable to create bad packet '%s'", b.name);
      }
      std::setvbuf(b.file, b.buffer, _IOFBF, sizeof b.buffer);
      b.created = true;
      b.start = 0;
      b.open = true;
      journal_bad_opened(b.name, 0, true);
      if (!write_pkt_header(b.file, ph)) bad_write_failed();
    }
  }
  if (!write_pkt_message(b.file, mh, msg.timedate, msg.to_user, msg.from_user, msg.subject,
                         msg.text)) {
    bad_write_failed();
  }
  // Reached after every message written, whether the file was just opened or already open.
  crash_point("bad-message");
  return 1;
}

int close_bad() {
  bad_packet& b = bad();
  if (!b.open) return 0;
  if (!write_pkt_end(b.file) || std::fflush(b.file) != 0) bad_write_failed();
  // Whatever an earlier run left behind the new end mark is not packet data.
  long end = std::ftell(b.file);
  if (end > 0 && platform::files().ftruncate(platform::files().descriptor(b.file), end) != 0)
    bad_write_failed();
  if (std::fclose(b.file) != 0) {
    // The state is cleared first, because fclose has released the stream even though it failed.
    b.file = nullptr;
    b.open = false;
    bad_write_failed();
  }
  b.file = nullptr;
  b.open = false;
  journal_bad_closed(b.name, end);
  return 0;
}

void cut_back_bad() {
  bad_packet& b = bad();
  if (!b.open) return;
  // Buffered, unwritten bytes are thrown away so the following fclose cannot write them to the
  // file.
  __fpurge(b.file);
  if (b.created) {
    std::fclose(b.file);
    platform::files().unlink(b.name);
  } else {
    // A start inside the header leaves nothing worth keeping, so the file is emptied; otherwise it
    // is cut to start and the two-byte end mark is written there again, making it a whole packet.
    long keep = b.start < static_cast<long>(kPktHeaderSize) ? 0 : b.start;
    if (platform::files().ftruncate(platform::files().descriptor(b.file), keep) == 0 && keep > 0) {
      static const unsigned char kEnd[2] = {0, 0};
      if (platform::files().pwrite(platform::files().descriptor(b.file), kEnd, 2, keep) != 2) {
        logprintf("Bad packet '%s': end mark could not be restored", b.name);
      }
    }
    std::fclose(b.file);
  }
  b.file = nullptr;
  b.open = false;
}
