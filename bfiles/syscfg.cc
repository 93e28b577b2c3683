#include "bfiles/syscfg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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

// The name as spelled on disk: on DOS names were case-blind, so a differently
// cased file counts.
std::string spelled_on_disk(const std::string& name) {
  auto resolved = dos::resolve_case_blind(name);
  return resolved ? *resolved : name;
}

// The file descriptor of name opened read-only, denying nothing.
int open_config(const std::string& spelled) {
  return dos::share_open(spelled, O_RDONLY, dos::Share::kDenyNone);
}

// The spelling of name on disk when it opens, else nullopt.
std::optional<std::string> openable_config(const std::string& name) {
  std::string spelled = spelled_on_disk(name);
  const int fd = open_config(spelled);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return spelled;
}

}  // namespace

std::string config_file_name(int node) {
  char plain[16];
  std::snprintf(plain, sizeof plain, "CVCONFIG.%03d", node % 1000);
  return plain;
}

std::optional<std::string> find_config_file(int node) {
  // In this order; each place is only looked at when those before it fail.
  const std::string plain = config_file_name(node);
  if (auto here = openable_config(plain)) return here;
  if (auto on_path = dos::search_path(plain)) {
    if (auto found = openable_config(*on_path)) return found;
  }
  if (auto corvane = dos::env("CORVANE")) return openable_config(make_path(*corvane) + plain);
  return std::nullopt;
}

std::optional<std::string> read_config_bytes(const std::string& path) {
  int fd = open_config(spelled_on_disk(path));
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
