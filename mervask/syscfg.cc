#include "mervask/syscfg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mervask/errline.h"
#include "mervask/fatal.h"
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
// brief is the one line a batch run also gives on standard error.
[[noreturn]] void abort_with(int code, const char* text, const char* brief) {
  mervask::end_screen();
  std::fputs(text, stdout);
  std::fflush(stdout);
  mervask::error_line("%s", brief);
  mervask::fatal_exit(code);
}

}  // namespace

std::string config_file_name(int node) {
  char plain[16];
  std::snprintf(plain, sizeof plain, "CVCONFIG.%03d", node % 1000);
  return plain;
}

std::optional<std::string> find_config_file(int node) {
  const std::string plain = config_file_name(node);
  std::vector<std::string> candidates = {plain};
  if (auto found = dos::search_path(plain)) candidates.push_back(*found);
  if (auto corvane = dos::env("CORVANE")) candidates.push_back(make_path(*corvane) + plain);
  for (const std::string& name : candidates) {
    int fd = open_config(name);
    if (fd >= 0) {
      ::close(fd);
      if (auto resolved = dos::resolve_case_blind(name)) return *resolved;
      return name;
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_config_bytes(const std::string& path) {
  int fd = open_config(path);
  if (fd < 0) return std::nullopt;
  // Read like one DOS read of kSyscfgReadSize bytes: whatever the file gives up
  // to that size, then the length decides the version.
  std::string work(kSyscfgReadSize, '\0');
  std::size_t got = 0;
  while (got < work.size()) {
    ssize_t n = ::read(fd, work.data() + got, work.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  work.resize(got);
  return work;
}

std::string get_directories(int node) {
  const std::string plain = config_file_name(node);
  auto found = find_config_file(node);
  if (!found) {
    char text[512];
    if (!dos::env("CORVANE")) {
      std::snprintf(text, sizeof text,
                    "\n\n ... ABORTING ...\n\nConfig file (%s) NOT found:\n\tin current "
                    "directory\n\ton DOS path\n\ncould NOT find 'CORVANE' environment variable "
                    "\n\n",
                    plain.c_str());
      abort_with(10, text,
                 (plain + " not found (current directory, PATH; CORVANE not set)").c_str());
    }
    std::snprintf(text, sizeof text,
                  "\n\n ... ABORTING ...\n\nConfig file (CVCONFIG.%03d) NOT found:\n\tin "
                  "current directory\n\ton DOS path\n\tor in directory specified by the "
                  "'CORVANE' environmental variable \n\n",
                  node);
    abort_with(1, text, (plain + " not found (current directory, PATH, CORVANE)").c_str());
  }
  auto bytes = read_config_bytes(*found);
  std::optional<std::string> dir;
  if (bytes) dir = msgbase_dir_of(*bytes);
  if (!dir) {
    abort_with(1, "Configuration Record is not for this version of Corvane!",
               (*found + ": not a configuration record of this version (4428 bytes)").c_str());
  }
  // The control record keeps the directory in an 80-byte field.
  if (dir->size() > 79) {
    abort_with(1, "Message base directory of the configuration record is over 79 characters\n",
               (*found + ": message base directory is over 79 characters").c_str());
  }
  return *dir;
}
