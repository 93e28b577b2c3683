// A Corvane mail system in a fresh temporary directory for end-to-end runs of
// the real mervask and cvtool: message base by `cvtool init`, areas by
// `cvtool area add`, MERVASK.CFG written here, the outbound read back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "tests/support/temp_dir.h"

namespace support {

// Our own address in every test system.
inline constexpr int kOwnZone = 2, kOwnNet = 250, kOwnNode = 10;

struct ShellResult {
  int status = -1;
  std::string output;  // standard output and error, in order
};

// Runs a shell command line, output and error caught together.
ShellResult shell(const std::string& command);

// Fields of one line of `cvtool dump` output.
using Record = std::map<std::string, std::string>;
std::vector<Record> parse_json_lines(const std::string& text);

class System {
 public:
  // Makes the directory, the message base, the areas NETMAIL (2), TEST (3,
  // links 2:250/20 and 2:250/30) and PASS (4, pass-through, link 2:250/20),
  // and the directories in/, out/, bad/, netmail/. Throws std::runtime_error
  // when cvtool fails.
  System();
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
  ShellResult toss() const;
  // `cvtool ...` with the base directory as the working directory.
  ShellResult cvtool(const std::string& args) const;

  std::vector<Record> headers() const;
  std::vector<Record> areas() const;
  Record area(const std::string& tag) const;
  std::string text_of(const std::string& msg_number) const;
  std::string log() const { return read_file("mervask.log"); }

  // Every outbound packet (out/*.PKT and out/*.$$$) parsed, by destination
  // "net/node".
  std::map<std::string, pkt_contents> outbound() const;

 private:
  TempDir tmp_;  // removed with the system, also when the test failed
  std::string dir_;
};

}  // namespace support
