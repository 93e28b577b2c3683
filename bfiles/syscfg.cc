#include "bfiles/syscfg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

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
