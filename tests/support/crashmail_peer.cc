/*
 * Builds a crashmail installation in a directory and tosses one packet with it, so tests can check
 * that a second tosser accepts the packets this program writes. make_crashmail_peer creates the
 * folders and writes a crashmail.prefs naming them. crashmail_toss must come after it, because it
 * copies a packet into inb/ and runs crashmail with those settings from that directory. dir is
 * joined to names without a separator, so it must end in "/".
 */
#include "tests/support/crashmail_peer.h"

#include <cctype>
#include <filesystem>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace support {

void make_crashmail_peer(const std::string& dir, const std::string& aka, const std::string& uplink,
                         const std::vector<std::string>& areas) {
  for (const char* d : {"inb", "outb", "tmp", "bad", "netmail"})
    std::filesystem::create_directories(dir + d);
  std::ostringstream prefs;
  prefs << "SYSOP \"Peer\"\n"
        << "LOGFILE \"" << dir << "crashmail.log\"\nLOGLEVEL 6\n"
        << "DUPEFILE \"" << dir << "dupes\" 200\nDUPEMODE BAD\n"
        << "STATSFILE \"" << dir << "stats\"\n"
        << "DEFAULTZONE 2\n"
        << "INBOUND \"" << dir << "inb\"\nOUTBOUND \"" << dir << "outb\"\n"
        << "TEMPDIR \"" << dir << "tmp\"\nCREATEPKTDIR \"" << dir << "tmp\"\n"
        << "PACKETDIR \"" << dir << "outb\"\n"
        << "CHECKSEENBY\nIMPORTSEENBY\n"
        << "AKA " << aka << ".0\nDOMAIN \"FidoNet\"\n"
        << "NODE " << uplink << ".0 \"\" \"\"\n"
        << "NETMAIL \"NETMAIL\" " << aka << ".0 MSG \"" << dir << "netmail\"\n"
        << "AREA \"BAD\" " << aka << ".0 MSG \"" << dir << "bad\"\n";
  for (const std::string& tag : areas) {
    std::string folder;
    // Folder names are lower-case copies of the tags, for example "FIDO.TEST" is stored in
    // "fido.test", while the AREA line keeps the tag as given.
    for (char c : tag) folder += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::filesystem::create_directories(dir + folder);
    prefs << "AREA \"" << tag << "\" " << aka << ".0 MSG \"" << dir << folder << "\"\n";
  }
  // EXPORT is written after every AREA line, naming the uplink as the node to export to.
  prefs << "EXPORT " << uplink << ".0\n";
  write_file(dir + "crashmail.prefs", prefs.str());
}

RunResult crashmail_toss(const std::string& dir, const std::string& packet,
                         const std::string& name) {
  // copy_file with default options throws if the target exists, so each toss into one directory
  // needs a new name.
  std::filesystem::copy_file(packet, dir + "inb/" + name);
  RunOptions o;
  o.cwd = dir;
  o.merge_err = true;
  // The run uses dir as its working directory, and merge_err joins errors into the output so a
  // failed toss can be read from one string.
  return run({"crashmail", "SETTINGS", dir + "crashmail.prefs", "TOSS"}, o);
}

}  // namespace support
