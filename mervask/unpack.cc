#include "mervask/unpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mervask/barepkt.h"
#include "mervask/counters.h"
#include "mervask/fatal.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/msgbuf.h"
#include "mervask/operation.h"
#include "mervask/outjournal.h"
#include "mervask/pacing.h"
#include "mervask/retoss.h"
#include "mervask/screen.h"
#include "mervask/setaside.h"
#include "mervask/toss.h"
#include "mervask/w_arc.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"
#include "platform/dos/runner.h"

namespace {

bool hooked = false;

void to_window(std::string_view bytes) {
  mervask::dos_window_output(bytes);
}

}  // namespace

void hook_video() {
  hooked = true;
  set_arc_console(to_window);
}

void release_video() {
  hooked = false;
  set_arc_console(nullptr);
}

bool video_hooked() {
  return hooked;
}

int run_hooked(const std::string& command) {
  // What the archivers create (bundles, unpacked packets) carries link
  // passwords: owner-only whatever the sysop's umask.
  const mode_t old_mask = ::umask(077);
  const int status = platform::runner().run_command(command, [](std::string_view out) {
    if (hooked) to_window(out);
  });
  ::umask(old_mask);
  return status;
}

std::string command_interpreter() {
  std::string shell = dos::env("COMSPEC").value_or("");
  return shell.empty() ? "/bin/sh" : shell;
}

int16_t archive_code_of_type(const char* type_name) {
  static const char* const kTypes[7] = {"ZIP", "ZOO", "PAK", "ARC", "ARJ", "LHA", "LZH"};
  if (std::strlen(type_name) < 3) return -1;
  for (int16_t code = 0; code < 7; ++code) {
    if (strncasecmp(type_name, kTypes[code], 3) == 0) return code;
  }
  return -1;
}

std::optional<std::string> unreadable_directory(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::string(std::strerror(errno));
  ::closedir(d);
  return std::nullopt;
}

void unpack_mail() {
  using namespace mervask;
  _toss(1);
  wprintf(15, "Fidonet => Corvane");
  logprintf("TOSS started");
  // Before anything is unpacked: a committed packet still lying here is
  // deleted, and mail an interrupted run forwarded goes out with this one.
  adopt_leftover_packets();

  const std::string interpreter = command_interpreter();
  // An inbound directory that cannot be read would pass for an empty one, and
  // the mail in it would wait there unseen.
  if (auto reason = unreadable_directory(config().mailcfg.mail_path)) {
    wprintf(12, "Unable to read INBOUND directory %s: %s", config().mailcfg.mail_path,
            reason->c_str());
    logprintf("Unable to read INBOUND directory %s: %s", config().mailcfg.mail_path,
              reason->c_str());
    alert();
    mervask::fatal_exit(1);
  }
  std::vector<dos::FoundFile> inbound = dos::find_files(config().mailcfg.mail_path, "*.*");
  if (inbound.empty()) {
    // An idle run is no news: the log says it, the console stays quiet.
    logprintf("No Files in INBOUND directory");
    pause_for_operator(5000);
  }

  clear_seenby_work_areas();

  open_dos_window(" Dos Window ");
  hook_video();
  // The old fixed help run, only where there is a pkunzip to run: elsewhere it
  // would put a "not found" into the window on every run. Looked up as the
  // shell looks it up: a case-blind search would read every PATH directory on
  // every run, and finds names the shell would not run. A batch run shows no
  // window to run it into.
  if (screen_shown() && dos::find_command("pkunzip")) run_hooked("pkunzip -h");

  int archives = 0;
  for (const dos::FoundFile& entry : inbound) {
    if (mailfile(entry.name.c_str(), 1) == 0) continue;
    ++archives;
    const std::string full = std::string(config().mailcfg.mail_path) + entry.name;
    if (!is_plain_file_name(entry.name)) {
      set_aside_inbound(full, entry.size,
                        "name holds characters other than letters, digits, '.', '_' and '-'");
      continue;
    }

    std::string found_type;
    ark(full.c_str(), found_type);
    char type[80];
    std::snprintf(type, sizeof type, "%s", found_type.c_str());
    pause_for_operator(1000);

    const int16_t archive_type = archive_code_of_type(type);
    if (archive_type < 0) {
      logprintf("Unknown Archive type");
      set_aside_inbound(full, entry.size,
                        found_type.empty() ? "not an archive of a known type"
                                           : "not an archive of a known type (" + found_type + ")");
      continue;
    }

    const char* command_template = config().mailcfg.unpack_cmd[archive_type];
    if (command_template[0] == '\0') {
      logprintf("Archive command not defined for %s type", type);
      logprintf("Mail Packet '%s'(%s): NOT Unpacked", full.c_str(), type);
      continue;
    }
    logprintf("Mail Packet '%s'(%s): Unpacked", full.c_str(), type);
    const std::string expansion = mkcmd(command_template, full.c_str(), "");
    if (expansion.empty()) {
      logprintf("Mail Packet '%s'(%s): unpack command cannot be built, archive kept", full.c_str(),
                type);
      continue;
    }
    logprintf("unpack command:%s", (interpreter + " -c  " + expansion).c_str());
    const int status = run_hooked(expansion);
    if (status == 0) {
      if (platform::files().unlink(full.c_str()) != 0) {
        logprintf("Mail Packet '%s': could not be deleted: %s", full.c_str(), std::strerror(errno));
      }
    } else if (status < 0) {
      logprintf("Mail Packet '%s'(%s): interpreter %s could not be started, archive kept",
                full.c_str(), type, interpreter.c_str());
    } else {
      set_aside_inbound(full, entry.size,
                        "unpack command failed (status " + std::to_string(status) + ")");
    }
  }

  take_bare_packets(config().mailcfg.mail_path);

  pause_for_operator(2000);
  release_video();
  close_dos_window();

  reset_session_counters();
  const std::vector<dos::FoundFile> packets = dos::find_files("", "*.PKT");
  for (const dos::FoundFile& pkt : packets) {
    ++counters.totalfiles;
    counters.totalbytes += static_cast<uint32_t>(pkt.size);
  }
  _totalfile(counters.totalfiles);
  _totalbyte(counters.totalbytes);
  _pktmps(0);
  _pktmpm(0);

  for (const dos::FoundFile& pkt : packets) {
    counters.pktbytes = static_cast<uint32_t>(pkt.size);
    _showfile(pkt.name.c_str());
    logprintf("Processing Mail Packet '%s'", pkt.name.c_str());
    process_packet(pkt.name.c_str());
    counters.bytessofar += static_cast<uint32_t>(pkt.size);
    _batchstatus(counters.bytessofar, counters.totalbytes);
  }

  if (run_operation().flags[SESSION_RETOSS] != 0) retoss_bad_packets();

  clear_seenby_work_areas();
  if (archives == 0) {
    logprintf("======> No Mail archives found in %s<======", config().mailcfg.mail_path);
  }
}
