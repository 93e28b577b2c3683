#include "ostrelyn/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "bfiles/users_rec.h"
#include "corvane_version.h"
#include "ostrelyn/convert.h"
#include "ostrelyn/ra_users.h"
#include "platform/dos/dos.h"

namespace {

constexpr const char* kBanner = "OSTRELYN:  RA to Corvane User data base conversion.\n\n";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// On a terminal the screen is cleared for the banner. Elsewhere (a pipe, a
// file) nothing is cleared, so the banner needs a line of its own after a
// progress line that still stands open.
void clear_screen(std::FILE* out, bool line_open) {
  if (::isatty(::fileno(out)))
    std::fputs("\x1b[H\x1b[2J", out);
  else if (line_open)
    std::fputc('\n', out);
}

void usage(std::FILE* out) {
  std::fputs(
      "Usage:  ostrelyn DIR\n"
      "        Where DIR is the directory which contains\n"
      "        USERS.BBS and USERSXI.BBS (RA format user base). The\n"
      "        new USERS.CV file will be written to the current\n"
      "        working directory.\n"
      "\n"
      "        Exit status 0 if successful or 1 if failed.\n",
      out);
}

// The input file name in dir, found case-blind, opened read-only. A directory
// of that name does not count: DOS would not have opened it either.
Fd open_input(const std::string& dir, const char* name) {
  std::optional<std::string> path = dos::resolve_case_blind(dir + "/" + name);
  if (!path) return Fd();
  Fd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return Fd();
  return fd;
}

// USERS.CV is written under a temporary name beside it and renamed over it
// only once every record is on disk, so a run that fails halfway leaves a good
// USERS.CV as it was. mkstemp creates the file 0600: it holds passwords.
class TempOutput {
 public:
  TempOutput() = default;
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;
  ~TempOutput() {
    file_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // False when the temporary file cannot be made, or when USERS.CV is a
  // directory the rename could never replace.
  bool create() {
    struct stat st;
    if (::lstat(kOutput, &st) == 0 && S_ISDIR(st.st_mode)) return false;
    std::string tmpl = std::string(kOutput) + ".XXXXXX";
    Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    path_ = tmpl;
    std::FILE* f = ::fdopen(fd.get(), "wb");
    if (f == nullptr) return false;
    fd.release();
    file_.reset(f);
    return true;
  }

  std::FILE* get() const { return file_.get(); }

  // Flushes, syncs and closes the file, then renames it to USERS.CV. 0, or
  // the errno of the step that failed (the temporary file is then removed).
  int commit() {
    std::FILE* f = file_.release();
    int err = 0;
    if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) err = errno;
    if (std::fclose(f) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(path_.c_str(), kOutput) != 0) err = errno;
    if (err == 0) path_.clear();
    return err;
  }

 private:
  static constexpr const char* kOutput = "USERS.CV";
  std::string path_;
  File file_;
};

// Reads exactly buf.size() bytes at offset. False for a short read or an error.
bool pread_all(int fd, std::span<uint8_t> buf, off_t offset) {
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = ::pread(fd, buf.data() + got, buf.size() - got, offset + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += std::size_t(n);
  }
  return true;
}

int write_failed(std::FILE* out, int err) {
  std::fprintf(out, "\n\aError writing USERS.CV: %s!\n", std::strerror(err));
  return 1;
}

}  // namespace

int run_ostrelyn(int argc, const char* const* argv, std::FILE* out) {
  // Asked about the program: answer without clearing the screen or opening
  // anything.
  if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kBanner, out);
    usage(out);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "ostrelyn %s\n", CORVANE_VERSION);
    return 0;
  }
  clear_screen(out, false);
  std::fputs(kBanner, out);
  if (argc < 2) {
    usage(out);
    return 1;
  }

  const std::string dir = argv[1];
  Fd users_fd = open_input(dir, "USERS.BBS");
  Fd xi_fd = users_fd.get() >= 0 ? open_input(dir, "USERSXI.BBS") : Fd();
  File users(users_fd.get() >= 0 && xi_fd.get() >= 0 ? ::fdopen(users_fd.get(), "rb") : nullptr);
  if (!users) {
    std::fputs(
        "\aUnable to open USERS.BBS/USERSXI.BBS!\n"
        "Usage:  ostrelyn DIR\n"
        "        Where DIR is the directory which contains\n"
        "        USERS.BBS and USERSXI.BBS (RA format user base).\n"
        "\n\n",
        out);
    return 1;
  }
  users_fd.release();

  TempOutput cv;
  if (!cv.create()) {
    std::fputs("\aUnable to create USERS.CV in current directory!\nFatal Error\n", out);
    return 1;
  }

  std::array<uint8_t, kUsersBbsRecSize> rec;
  std::array<uint8_t, kUsersXiRecSize> xrec;
  uint32_t converted = 0;
  for (uint32_t n = 1;; ++n) {
    std::fprintf(out, "\rReading    user #%04u", unsigned(n));
    const std::size_t got = std::fread(rec.data(), 1, rec.size(), users.get());
    if (got != rec.size()) {
      if (std::ferror(users.get())) {
        std::fputs("\n\aError reading USERS.BBS, file corrupted!\n", out);
        return 1;
      }
      if (got == 0) break;
      // A cut-short user is a damaged file, not a user to drop in silence.
      std::fprintf(out,
                   "\n\aUSERS.BBS ends in a partial record (%zu of %zu bytes), file truncated!\n",
                   got, rec.size());
      return 1;
    }
    ra_user u = decode_ra_user(rec);
    off_t xi_offset = off_t(uint32_t(u.xi_index) * uint32_t(kUsersXiRecSize));
    if (!pread_all(xi_fd.get(), xrec, xi_offset)) {
      std::fputs("\n\aError reading USERSXI.BBS, file corrupted!\n", out);
      return 1;
    }
    std::fprintf(out, "\rConverting user #%04u", unsigned(n));
    users_rec r = build_users_rec(u, decode_ra_userxi(xrec), n);
    std::fprintf(out, "\rWriting    user #%04u", unsigned(n));
    if (std::fwrite(&r, sizeof r, 1, cv.get()) != 1) return write_failed(out, errno);
    converted = n;
  }

  if (int err = cv.commit(); err != 0) return write_failed(out, err);

  clear_screen(out, true);
  std::fputs(kBanner, out);
  std::fprintf(out, "\n\nConverted %04u users.\n* Done *\n\n", unsigned(converted));
  return 0;
}
