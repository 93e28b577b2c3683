// A Corvane system in a fresh temporary directory for end-to-end runs of the
// real mervask and cvtool: message base by `cvtool init`, areas by
// `cvtool area add`, MERVASK.CFG written here, packets built byte by byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fidonet/pkt.h"

namespace tosstest {

// Our own address in every test system.
inline constexpr int kOwnZone = 2, kOwnNet = 250, kOwnNode = 10;

struct Message {
  std::string area;  // "" for netmail
  std::string body = "Hello\rWorld\r";
  std::string seenby = "SEEN-BY: 250/1\r";  // "" for none
  std::string path = "\x01PATH: 250/1\r";   // "" for none
  std::string date = "05 Mar 26  08:09:10";
  std::string to = "Sysop", from = "Joe User", subject = "Hi";
  uint16_t attr = 0;
  uint16_t orig_net = 250, orig_node = 1;

  std::string text() const;  // "AREA:<area>\r" + body + seenby + path
};

// The bytes of a packet from orig_net/orig_node to us with these messages.
std::vector<uint8_t> packet_bytes(const std::vector<Message>& messages,
                                  const std::string& password = "", uint16_t orig_net = 250,
                                  uint16_t orig_node = 1);

struct RunResult {
  int status = -1;
  std::string output;
};

// Runs a shell command line, output and error caught.
RunResult run(const std::string& command);

// Fields of one line of `cvtool dump` output.
using Record = std::map<std::string, std::string>;
std::vector<Record> parse_json_lines(const std::string& text);

class System {
 public:
  // Makes the directory, the message base, the areas NETMAIL (2), TEST (3,
  // links 2:250/20 and 2:250/30) and PASS (4, pass-through, link 2:250/20),
  // and the directories in/, out/, bad/, netmail/.
  System();
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes MERVASK.CFG with the dupe base off (DUPES 0); extra_keywords go
  // before FORWARD-INFO, forward lines after.
  void write_config(const std::string& extra_keywords = "",
                    const std::string& forward_lines = "2:250/20 NONE\n2:250/30 NONE PW secret\n");
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void write_file(const std::string& name, const std::string& text) const;
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> list(const std::string& subdir) const;

  // `mervask TOSS` in the system's directory.
  RunResult toss() const;
  // `cvtool ...` with the base directory as the working directory.
  RunResult cvtool(const std::string& args) const;

  std::vector<Record> headers() const;
  std::vector<Record> areas() const;
  Record area(const std::string& tag) const;
  std::string text_of(const std::string& msg_number) const;
  std::string log() const { return read_file("mervask.log"); }

  // Every outbound packet (out/*.PKT and out/*.$$$) parsed, by destination
  // "net/node".
  std::map<std::string, pkt_contents> outbound() const;

 private:
  std::string dir_;
};

}  // namespace tosstest
