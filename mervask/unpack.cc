#include "mervask/unpack.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mervask/cntl.h"
#include "mervask/counters.h"
#include "mervask/log.h"
#include "mervask/msgbuf.h"
#include "mervask/outjournal.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "mervask/toss.h"
#include "mervask/w_arc.h"
#include "platform/dos/dos.h"

char type[80] = {};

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
  return dos::run_command(command, [](std::string_view out) {
    if (hooked) to_window(out);
  });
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
  if (auto reason = unreadable_directory(mailcfg.mail_path)) {
    wprintf(12, "Unable to read INBOUND directory %s: %s", mailcfg.mail_path, reason->c_str());
    logprintf("Unable to read INBOUND directory %s: %s", mailcfg.mail_path, reason->c_str());
    alert();
    std::exit(1);
  }
  std::vector<dos::FoundFile> inbound = dos::find_files(mailcfg.mail_path, "*.*");
  if (inbound.empty()) {
    // An idle run is no news: the log says it, the console stays quiet.
    logprintf("No Files in INBOUND directory");
    pause_for_operator(5000);
  }

  clear_seenby_work_areas();

  open_dos_window(" Dos Window ");
  hook_video();
  // The old fixed help run; on a host without pkunzip its failure simply shows.
  run_hooked("pkunzip -h");

  int archives = 0;
  for (const dos::FoundFile& entry : inbound) {
    if (mailfile(entry.name.c_str(), 1) == 0) continue;
    ++archives;
    const std::string full = std::string(mailcfg.mail_path) + entry.name;

    std::string found_type;
    ark(full.c_str(), found_type);
    std::snprintf(type, sizeof type, "%s", found_type.c_str());
    pause_for_operator(1000);

    archive_type = -1;
    archive_type = archive_code_of_type(type);
    if (archive_type < 0) {
      logprintf("Unknown Archive type");
      alert();
      release_video();
      std::exit(10);
    }

    const char* command_template = mailcfg.unpack_cmd[archive_type];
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
      if (std::remove(full.c_str()) != 0) {
        logprintf("Mail Packet '%s': could not be deleted: %s", full.c_str(), std::strerror(errno));
      }
    } else if (status < 0) {
      logprintf("Mail Packet '%s'(%s): interpreter %s could not be started, archive kept",
                full.c_str(), type, interpreter.c_str());
    } else {
      logprintf("Mail Packet '%s'(%s): unpack command failed (status %d), archive kept",
                full.c_str(), type, status);
    }
  }

  pause_for_operator(2000);
  release_video();
  close_dos_window();

  reset_session_counters();
  for (const dos::FoundFile& pkt : dos::find_files("", "*.PKT")) {
    ++totalfiles;
    totalbytes += static_cast<uint32_t>(pkt.size);
  }
  _totalfile(totalfiles);
  _totalbyte(totalbytes);
  _pktmps(0);
  _pktmpm(0);

  for (const dos::FoundFile& pkt : dos::find_files("", "*.PKT")) {
    pktbytes = static_cast<uint32_t>(pkt.size);
    _showfile(pkt.name.c_str());
    logprintf("Processing Mail Packet '%s'", pkt.name.c_str());
    process_packet(pkt.name.c_str());
    bytessofar += static_cast<uint32_t>(pkt.size);
    _batchstatus(bytessofar, totalbytes);
  }

  clear_seenby_work_areas();
  if (archives == 0) {
    logprintf("======> No Mail archives found in %s<======", mailcfg.mail_path);
  }
}
