/*
 * Retosses the bad-echo packets in the BADECHO directory. Leftover .rtb files are tossed first.
 * Then each .bad is renamed to .rtb without replacing an existing file and tossed as a bad_echo
 * inbound packet. Names with other than exactly one dot are skipped.
 */
#include "mervask/retoss.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/screen.h"
#include "mervask/toss.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"

namespace {

// True for exactly one dot: "a.bad" passes, while "a.tar.bad" and a name with no dot fail.
bool single_dot(const std::string& name) {
  const std::size_t dot = name.find('.');
  return dot != std::string::npos && name.find('.', dot + 1) == std::string::npos;
}

void retoss_one(const std::string& path) {
  mervask::_showfile(path.c_str());
  logprintf("Retossing bad packet '%s'", path.c_str());
  process_packet(path.c_str(), packet_source::bad_echo);
}

}  // namespace

int retoss_bad_packets() {
  const std::string dir = config().mailcfg.badecho_path;
  int tossed = 0;
  for (const dos::FoundFile& left : dos::find_files(dir, "*.rtb")) {
    if (!single_dot(left.name)) continue;
    retoss_one(dir + left.name);
    ++tossed;
  }
  for (const dos::FoundFile& bad : dos::find_files(dir, "*.bad")) {
    if (!single_dot(bad.name)) continue;
    const std::string from = dir + bad.name;
    const std::string to = dir + bad.name.substr(0, bad.name.find('.')) + ".rtb";
    // When the rename fails, the .bad file stays as it is and is not tossed or counted in this
    // run.
    if (platform::files().rename_noreplace(from.c_str(), to.c_str()) != 0) {
      logprintf("Bad packet '%s' could not be taken for retossing: %s", from.c_str(),
                std::strerror(errno));
      continue;
    }
    retoss_one(to);
    ++tossed;
  }
  if (tossed == 0) logprintf("No bad packets to retoss in %s", dir.c_str());
  return tossed;
}
