/*
 * Drives a complete mail system in a temporary directory for end-to-end tests. The System
 * constructor creates the base with cvtool and adds three areas, and write_config writes the
 * program's configuration. toss runs the program there, and the readers turn cvtool's JSON-line
 * dumps into Records or parse outbound packets. Every helper resolves names through path() under
 * the same directory, and the commands run in that directory.
 */
#include "tests/support/mail_system.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>

#include "platform/dos/dos.h"
#include "tests/support/run.h"

namespace support {

namespace {

std::string q(const std::string& s) {
  return dos::shell_quote(s);
}

}  // namespace

// Output and errors come back as one string, so a failing command can be shown whole in a message.
ShellResult shell(const std::string& command) {
  RunOptions o;
  o.merge_err = true;
  RunResult r = sh(command, o);
  return {r.status, r.out};
}

// Reads one flat JSON object per line into a map of strings. Lines not starting with "{" are
// skipped. Keys are read without escapes, and each value is read right after the colon, so the
// input must have no spaces around it.
std::vector<Record> parse_json_lines(const std::string& text) {
  std::vector<Record> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '{') continue;
    Record rec;
    std::size_t i = 1;
    while (i < line.size()) {
      std::size_t k = line.find('"', i);
      if (k == std::string::npos) break;
      std::size_t ke = line.find('"', k + 1);
      std::string key = line.substr(k + 1, ke - k - 1);
      // Skips the closing quote of the key and the colon. A space after the colon would put i on
      // the space instead of the value.
      i = ke + 2;  // past ":"
      std::string value;
      if (line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
          if (line[i] == '\\' && i + 1 < line.size()) {
            char e = line[i + 1];
            if (e == 'u' && i + 5 < line.size()) {
              value.push_back(static_cast<char>(std::stoi(line.substr(i + 2, 4), nullptr, 16)));
              i += 6;
              continue;
            }
            // \r, \n and \t become control characters, and any other escaped character (quote,
            // backslash or slash) is kept as written.
            value.push_back(e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e);
            i += 2;
            continue;
          }
          value.push_back(line[i++]);
        }
        ++i;
      } else if (line[i] == '[') {
        // Arrays are kept as their raw text, brackets included, for example "[1,2]".
        std::size_t e = line.find(']', i);
        value = line.substr(i, e - i + 1);
        i = e + 1;
      } else {
        // Numbers, true, false and null are kept as their raw text up to the next comma or closing
        // brace.
        std::size_t e = line.find_first_of(",}", i);
        value = line.substr(i, e - i);
        i = e;
      }
      rec[key] = value;
      // The loop ends at the closing brace or when no separator is left; otherwise it steps past
      // the comma to the next key.
      i = line.find_first_of(",}", i);
      if (i == std::string::npos || line[i] == '}') break;
      ++i;
    }
    out.push_back(rec);
  }
  return out;
}

// The constructor throws if cvtool init or any area creation fails, so a System that exists has a
// base with NETMAIL, TEST (two links) and PASS (pass-through, one link).
System::System() : dir_(tmp_.path()) {
  ShellResult r = shell(std::string(CORVANE_BIN_DIR "/cvtool init ") + q(dir_));
  if (r.status != 0) throw std::runtime_error("cvtool init: " + r.output);
  for (const char* sub : {"in", "out", "bad", "netmail"}) mkdir(path(sub).c_str(), 0755);
  for (const char* args : {"area add NETMAIL --name Netmail",
                           "area add TEST --name Test --links "
                           "2:250/20,2:250/30",
                           "area add PASS --name Pass --passthru --links 2:250/20"}) {
    r = cvtool(args);
    if (r.status != 0) throw std::runtime_error(std::string("cvtool ") + args + ": " + r.output);
  }
}

void System::write_config(const std::string& extra_keywords, const std::string& forward_lines) {
  std::string cfg = "NODE 2:250/10\n";
  cfg += "MAILPATH " + path("in") + "\n";
  cfg += "OUTBOUND " + path("out") + "\n";
  cfg += "BADECHO " + path("bad") + "\n";
  cfg += "FDNETDIR " + path("netmail") + "\n";
  cfg += "LOGPATH " + path("mervask.log") + "\n";
  cfg += "NETMAIL 2\n";
  cfg += "FD\n";
  cfg += "UNPACK ZIP unzip -o -j -qq $ARCNAME\n";
  cfg += "UNPACK ARJ arj e -y $ARCNAME\n";
  cfg += "PACK ZIP zip -j -q $ARCNAME $FILENAME\n";
  // Most tests send one message more than once as different mail; the dupe
  // base is turned on by the tests of it (a later DUPES wins).
  cfg += "DUPES 0\n";
  cfg += extra_keywords;
  cfg += "FORWARD-INFO\n" + forward_lines;
  // This calls the member write_file, so the file lands in the system's directory.
  write_file("MERVASK.CFG", cfg);
}

// Both overloads write in binary mode, so packet bytes and CR LF text are stored unchanged.
void System::write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream f(path(name), std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void System::write_file(const std::string& name, const std::string& text) const {
  std::ofstream f(path(name), std::ios::binary);
  f << text;
}

std::string System::read_file(const std::string& name) const {
  std::ifstream f(path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// stat succeeds for files and directories alike, so this reports any entry with that name.
bool System::exists(const std::string& name) const {
  struct stat st {};
  return stat(path(name).c_str(), &st) == 0;
}

// A folder that cannot be opened gives an empty list. Names are sorted so results do not depend on
// the order readdir returns them in.
std::vector<std::string> System::list(const std::string& subdir) const {
  std::vector<std::string> names;
  DIR* d = opendir(path(subdir).c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

ShellResult System::toss() const {
  // Standard input comes from /dev/null, so the program does not run with a terminal as input.
  return shell("cd " + q(dir_) + " && " CORVANE_BIN_DIR "/mervask TOSS </dev/null");
}

ShellResult System::cvtool(const std::string& args) const {
  // Every cvtool call runs in the directory and gets --base pointing at it, so args need only the
  // subcommand.
  return shell("cd " + q(dir_) + " && " CORVANE_BIN_DIR "/cvtool " + args + " --base " + q(dir_));
}

std::vector<Record> System::headers() const {
  return parse_json_lines(shell(CORVANE_BIN_DIR "/cvtool dump " + q(path("MSGHDR.CV"))).output);
}

std::vector<Record> System::areas() const {
  return parse_json_lines(shell(CORVANE_BIN_DIR "/cvtool dump " + q(path("AREAINFO.CV"))).output);
}

// An unknown tag gives an empty Record instead of throwing.
Record System::area(const std::string& tag) const {
  for (const Record& r : areas()) {
    auto it = r.find("echo_tag");
    if (it != r.end() && it->second == tag) return r;
  }
  return {};
}

std::string System::text_of(const std::string& msg_number) const {
  // The records as JSON keep every byte (CR LF, 0x01) that --text would show
  // as plain lines.
  std::string text;
  for (const Record& r :
       parse_json_lines(shell(CORVANE_BIN_DIR "/cvtool dump " + q(path("MSGTXT.CV"))).output)) {
    auto n = r.find("msg_number");
    // A message can span several text records, which are joined in dump order. at() expects every
    // record with that number to carry msg_text.
    if (n != r.end() && n->second == msg_number) text += r.at("msg_text");
  }
  return text;
}

std::map<std::string, pkt_contents> System::outbound() const {
  std::map<std::string, pkt_contents> out;
  for (const std::string& n : list("out")) {
    std::string lower = n;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Names are matched in lower case, so ".PKT" and ".$$$" files count as well. Anything shorter
    // than four characters is skipped.
    if (lower.size() < 4 ||
        (lower.substr(lower.size() - 4) != ".pkt" && lower.substr(lower.size() - 4) != ".$$$")) {
      continue;
    }
    std::string bytes = read_file("out/" + n);
    pkt_contents c = parse_packet(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // Packets are keyed by destination, as in "250/20". Two files for the same node keep the later
    // one in sorted order.
    out[std::to_string(c.header.dest_net) + "/" + std::to_string(c.header.dest_node)] = c;
  }
  return out;
}

}  // namespace support
