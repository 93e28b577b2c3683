// cvtool init DIR: a new, working Corvane system in DIR.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bfiles/areas.h"
#include "bfiles/databases.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/text.h"
#include "platform/dos/dos.h"
#include "tools/cvtool/base.h"
#include "tools/cvtool/cli.h"
#include "tools/cvtool/commands.h"

namespace fs = std::filesystem;

namespace {

// A file with any of these names, matched in any letter case, marks an existing system; the check
// is skipped under --force.
const char* const kBaseFiles[] = {"CVCONFIG.000", "AREAINFO.CV", "MSGHDR.CV", "MSGTXT.CV",
                                  "MSGINFO.CV"};

// Writes data to path whole, replacing it; false on any failure.
bool write_whole(const std::string& path, const std::vector<unsigned char>& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // A short write counts as a failure, but the descriptor is still closed.
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  // The close result is checked as well, so a write error reported only at close still gives
  // false.
  return (::close(fd) == 0) && ok;
}

}  // namespace

int cvtool_init(int argc, char** argv) {
  cli_args args;
  std::string error;
  if (!parse_args(argc, argv, {}, {"--force"}, args, error)) return fail("init: " + error);
  if (args.positional.size() != 1) return fail("init: usage: cvtool init DIR [--force]");

  std::error_code ec;
  // The stored base path is made absolute, normalised and ended with '/'. For example,
  // "data/../base" run from /srv becomes "/srv/base/".
  fs::path dir = fs::absolute(args.positional[0], ec);
  if (ec) return fail("init: " + args.positional[0] + ": " + ec.message());
  dir = dir.lexically_normal();
  std::string base = dir.string();
  if (base.empty() || base.back() != '/') base += '/';
  // The length is checked before anything is created, so a path that is too long leaves no
  // directory behind.
  if (base.size() > kMsgbasePathMax) {
    return fail("init: " + base + ": the message-base directory is " + std::to_string(base.size()) +
                " characters long; at most " + std::to_string(kMsgbasePathMax) +
                " fit CVCONFIG.000");
  }
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) return fail("init: " + base + ": cannot create the directory");

  if (!args.has("--force")) {
    for (const char* name : kBaseFiles) {
      if (auto found = dos::resolve_case_blind(base + name)) {
        return fail("init: " + *found +
                    " exists: the directory already holds a Corvane system (--force replaces it)");
      }
    }
  }

  // The file is zero-filled and then the base path is copied in at kMsgbasePathOffset; every other
  // byte stays zero.
  std::vector<unsigned char> cfg(kCvconfigSize, 0);
  std::memcpy(cfg.data() + kMsgbasePathOffset, base.data(), base.size());
  // The files are written one after another. A failure partway leaves the earlier files in place,
  // so a retry then needs --force.
  if (!write_whole(base + "CVCONFIG.000", cfg))
    return fail("init: " + base + "CVCONFIG.000: cannot be written");

  // A failed create or reopen of AREAINFO.CV is reported by the layer and ends
  // the program there.
  if (create_areas((base + "AREAINFO.CV").c_str()) != 0) {
    return fail("init: " + base + "AREAINFO.CV: cannot be created");
  }
  close_databases();
  if (create_header((base + "MSGHDR.CV").c_str()) != 0) {
    return fail("init: " + base + "MSGHDR.CV: cannot be created");
  }
  if (create_text((base + "MSGTXT.CV").c_str()) != 0) {
    return fail("init: " + base + "MSGTXT.CV: cannot be created");
  }
  // MSGINFO.CV is never truncated by its own create; a fresh system starts empty.
  ::unlink((base + "MSGINFO.CV").c_str());
  if (create_info((base + "MSGINFO.CV").c_str()) != 0) {
    std::fputc('\n', stdout);
    return fail("init: " + base + "MSGINFO.CV: cannot be created");
  }
  std::printf("Corvane system created in %s\n", base.c_str());
  return 0;
}
