#include "mervask/syscfg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mervask/screen.h"
#include "platform/dos/dos.h"

std::string make_path(std::string_view src) {
  std::string path(src);
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::optional<std::string> msgbase_dir_of(std::string_view bytes) {
  if (bytes.size() != sizeof(syscfg)) return std::nullopt;
  std::string_view field =
      bytes.substr(offsetof(syscfg, msgbase_path), sizeof(syscfg::msgbase_path));
  field = field.substr(0, std::min(field.size(), field.find('\0')));
  return make_path(field);
}

namespace {

// The file descriptor of name opened read-only, denying nothing; on DOS names
// were case-blind, so a differently cased file counts.
int open_config(const std::string& name) {
  std::string found = name;
  if (auto resolved = dos::resolve_case_blind(name)) found = *resolved;
  return dos::share_open(found, O_RDONLY, dos::Share::kDenyNone);
}

// These texts go to standard output, not to the status screen: put the
// terminal back first so that they stay readable after the program ends.
[[noreturn]] void abort_with(int code, const char* text) {
  mervask::end_screen();
  std::fputs(text, stdout);
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace

std::string get_directories(int node) {
  char plain[16];
  std::snprintf(plain, sizeof plain, "CVCONFIG.%03d", node);

  int fd = open_config(plain);
  if (fd < 0) {
    if (auto found = dos::search_path(plain)) fd = open_config(*found);
  }
  if (fd < 0) {
    char text[512];
    auto corvane = dos::env("CORVANE");
    if (!corvane) {
      std::snprintf(text, sizeof text,
                    "\n\n ... ABORTING ...\n\nConfig file (%s) NOT found:\n\tin current "
                    "directory\n\ton DOS path\n\ncould NOT find 'CORVANE' environment variable "
                    "\n\n",
                    plain);
      abort_with(10, text);
    }
    fd = open_config(make_path(*corvane) + plain);
    if (fd < 0) {
      std::snprintf(text, sizeof text,
                    "\n\n ... ABORTING ...\n\nConfig file (CVCONFIG.%03d) NOT found:\n\tin "
                    "current directory\n\ton DOS path\n\tor in directory specified by the "
                    "'CORVANE' environmental variable \n\n",
                    node);
      abort_with(1, text);
    }
  }

  // Read like one DOS read of kSyscfgReadSize bytes: whatever the file gives up
  // to that size, then the length decides the version.
  std::vector<char> work(kSyscfgReadSize, '\0');
  std::size_t got = 0;
  while (got < work.size()) {
    ssize_t n = ::read(fd, work.data() + got, work.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);

  auto dir = msgbase_dir_of(std::string_view(work.data(), got));
  if (!dir) abort_with(1, "Configuration Record is not for this version of Corvane!");
  // The control record keeps the directory in an 80-byte field.
  if (dir->size() > 79)
    abort_with(1, "Message base directory of the configuration record is over 79 characters\n");
  return *dir;
}
