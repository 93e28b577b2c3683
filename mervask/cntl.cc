#include "mervask/cntl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fdio.h"
#include "base/fixed_text.h"
#include "bfiles/areas.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/text.h"
#include "mervask/abnormal.h"
#include "mervask/fatal.h"
#include "mervask/flavour.h"
#include "mervask/log.h"
#include "mervask/owner_only.h"
#include "mervask/runlock.h"
#include "mervask/screen.h"
#include "mervask/syscfg.h"
#include "platform/dos/dos.h"

namespace {

cntl_error make_error(const char* message, std::string_view line) {
  return cntl_error{message, std::string(line)};
}

[[noreturn]] void fail(const cntl_error& error) {
  config_error(error.message.c_str(), error.line.c_str(), error.line_number);
}

// Reads the whole file at path into text; false with errno set when it cannot
// be opened or read to its end (a directory, an I/O error).
bool read_whole_file(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Whether MERVASK.FWD already holds exactly bytes, readable by its owner only.
bool forward_file_holds(const std::string& bytes) {
  struct stat st;
  if (::stat(kForwardFileName, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0777) != 0600 ||
      st.st_uid != ::geteuid() || static_cast<std::size_t>(st.st_size) != bytes.size()) {
    return false;
  }
  std::string now;
  return read_whole_file(kForwardFileName, now) && now == bytes;
}

// Replaces MERVASK.FWD with bytes, readable by the owner only.
bool write_forward_bytes(const std::string& bytes) {
  int fd = ::open(kForwardFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // An older file keeps its mode through O_TRUNC; tighten it as well.
  bool ok = ::fchmod(fd, 0600) == 0 && base::write_all(fd, bytes.data(), bytes.size());
  return ::close(fd) == 0 && ok;
}

// The forward-node section, written to MERVASK.FWD. Readable by the owner
// only: the records hold the nodes' passwords. A file that already holds the
// same records is left as it is: cutting it short and writing it again is
// most of what a run with nothing to do would spend.
void write_forward_file(std::string_view text, std::size_t pos, int line_number) {
  std::string bytes;
  std::string line;
  std::optional<cntl_error> error;
  std::optional<flavour> bt;
  forward_record rec{};
  clear_node_flavours();
  while (next_cntl_line(text, pos, line)) {
    ++line_number;
    if (parse_forward_line(line, rec, error, &bt) == forward_result::skipped) {
      if (error) {
        // The records before the bad line are written, as they always were.
        if (!write_forward_bytes(bytes)) fail(make_error("Unable to open MERVASK.FWD", " "));
        error->line_number = line_number;
        fail(*error);
      }
      continue;
    }
    if (bt) set_node_flavour(rec.fwd_zone, rec.fwd_net, rec.fwd_node, *bt);
    unsigned char record[kForwardRecordSize];
    encode_forward_record(rec, record);
    bytes.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  if (forward_file_holds(bytes)) return;
  if (!write_forward_bytes(bytes)) fail(make_error("Unable to open MERVASK.FWD", " "));
}

// msgbase_path + name, preferring an existing file of another case.
std::string base_file(const char* name) {
  std::string path = std::string(config().mailcfg.msgbase_path) + name;
  if (auto found = dos::resolve_case_blind(path)) path = *found;
  return path;
}

// Reports a message-base file that would not open and ends the run; the files
// opened before it are closed first.
[[noreturn]] void open_failed(const std::string& what, const std::string& path, int line,
                              int closing) {
  dmerror(what.c_str(), __FILE_NAME__, line, dmstatus, 0);
  mervask::wprintf(12, "Unable to open %s!", path.c_str());
  alert();
  if (closing >= 1) close_header();
  if (closing >= 2) close_text();
  mervask::abnormal_termination();
}

void open_message_base() {
  std::string path = base_file("MSGHDR.CV");
  dmstatus = open_header(path.c_str());
  if (dmstatus != 0) {
    std::string what = "Error on open header(";
    what += path;
    what += ")";
    open_failed(what, path, __LINE__, 0);
  }
  path = base_file("MSGTXT.CV");
  dmstatus = open_text(path.c_str());
  if (dmstatus != 0) open_failed("Error on open txt", path, __LINE__, 1);
  path = base_file("AREAINFO.CV");
  dmstatus = open_areas(path.c_str());
  if (dmstatus != 0) open_failed("Error on open areas", path, __LINE__, 2);
  setup_info(config().mailcfg.msgbase_path);
}

}  // namespace

void get_cntl_file() {
  mervask::wprintf(15, "Reading Control File");
  // The one place the configuration is written; the run reads it through
  // config() only.
  run_config& cfg = writable_config();
  std::memset(&cfg.mailcfg, 0, sizeof cfg.mailcfg);

  keyword_state st;
  base::set_fixed(st.mailcfg.msgbase_path, get_directories(0));
  cfg.mailcfg = st.mailcfg;

  std::string cfg_name = "MERVASK.CFG";
  if (auto found = dos::resolve_case_blind(cfg_name)) cfg_name = *found;
  std::string text;
  if (!read_whole_file(cfg_name, text)) {
    // The reason tells a missing file from an unreadable one.
    mervask::wprintf(12, "Unable to open MERVASK.CFG: %s", std::strerror(errno));
    alert();
    mervask::fatal_exit(1);
  }

  std::size_t pos = 0;
  int line_number = 0;
  std::string line;
  std::optional<cntl_error> error;
  while (!st.forward_info && next_cntl_line(text, pos, line)) {
    ++line_number;
    keyword_result result = apply_keyword_line(line, st, error);
    if (error) {
      error->line_number = line_number;
      fail(*error);
    }
    if (result == keyword_result::logpath) {
      // The log is active from this line on: errors below it are logged.
      std::memcpy(cfg.mailcfg.log_path, st.mailcfg.log_path, sizeof cfg.mailcfg.log_path);
      if (init_log() == 0) mervask::wprintf(15, "Writing Log to %s", cfg.mailcfg.log_path);
    }
  }
  if (auto missing = check_required(st.mailcfg)) fail(*missing);

  cfg = static_cast<const control_settings&>(st);  // the settings, not where the reading stood
  if (holds_link_password(text)) warn_if_others_can_read(cfg_name);
  // Everything from here on writes the system's files: one run at a time.
  take_run_lock();

  if (st.forward_info) write_forward_file(text, pos, line_number);
  open_message_base();
}
