/*
 * Maps DOS-era services onto POSIX: sharing modes become non-blocking flock locks, wild cards and
 * case-blind names are matched while walking directories, and PATH is split on colons. run_command
 * forks a guardian that leads a new process group and forks the interpreter; the three processes
 * share an output pipe, and an error pipe carries an errno when the interpreter cannot be started.
 */
#include "platform/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace dos {

namespace {

char fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Classic glob over one string, '*' = any run, '?' = any one character.
bool glob(std::string_view p, std::string_view s) {
  // When a character mismatches after a '*', star holds the star's place and mark the start of
  // what the star has taken, and each retry lets it take one more. Example: "A*C" on "ABBC"
  // retries at 2 and 3 until 'C' meets 'C' and pi reaches 3, the pattern's size.
  std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || fold(p[pi]) == fold(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string dir_prefix(const std::string& dir) {
  if (dir.empty()) return "";
  return dir.back() == '/' ? dir : dir + "/";
}

}  // namespace

int share_open(const std::string& path, int flags, Share share, mode_t perm) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, perm);
  if (fd < 0) return -1;
  if (share == Share::kDenyNone) return fd;
  int op = (share == Share::kDenyReadWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (::flock(fd, op) != 0) {
    int err = errno;
    ::close(fd);
    // errno is saved before close can change it; EWOULDBLOCK becomes EACCES, the denial the header
    // promises.
    errno = (err == EWOULDBLOCK) ? EACCES : err;
    return -1;
  }
  return fd;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // These two patterns match every name outright, including dotless ones that glob alone would
  // reject for "*.*".
  if (pattern == "*.*" || pattern == "*") return true;
  if (glob(pattern, name)) return true;
  // "NAME.*" also matches "NAME" without an extension, as on DOS.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::vector<FoundFile> find_files(const std::string& dir, std::string_view pattern) {
  return find_files(dir, {pattern});
}

std::vector<FoundFile> find_files(const std::string& dir,
                                  std::initializer_list<std::string_view> patterns) {
  std::vector<FoundFile> found;
  std::string prefix = dir_prefix(dir);
  DIR* d = ::opendir(prefix.empty() ? "." : prefix.c_str());
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (std::none_of(patterns.begin(), patterns.end(),
                     [&](std::string_view p) { return wildcard_match(p, name); })) {
      continue;
    }
    struct stat st {};
    // stat follows links, so a link to a regular file is listed with its target's size;
    // directories and entries that vanish between readdir and stat are skipped.
    if (::stat((prefix + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back({std::string(name), static_cast<uint64_t>(st.st_size), st.st_mtime});
  }
  ::closedir(d);
  // Sorted bytewise on the on-disk spelling, so upper case comes before lower case: "Z.PKT" sorts
  // before "a.pkt".
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

std::optional<std::string> resolve_case_blind(const std::string& path) {
  if (path.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;

  std::string built = path[0] == '/' ? "/" : "";
  std::size_t pos = path[0] == '/' ? 1 : 0;
  // pos beyond the end marks the last component as taken, and empty components from doubled
  // slashes are skipped. Example: "data/Users.bbs" with DATA/USERS.BBS on disk builds "DATA/" and
  // then "DATA/USERS.BBS".
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::string comp =
        path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? path.size() + 1 : slash + 1;
    if (comp.empty()) continue;
    std::string exact = built + comp;
    if (comp == "." || comp == ".." || ::stat(exact.c_str(), &st) == 0) {
      built = exact;
    } else {
      DIR* d = ::opendir(built.empty() ? "." : built.c_str());
      if (!d) return std::nullopt;
      std::string match;
      while (dirent* e = ::readdir(d)) {
        // The first case-blind hit in readdir order is taken, so of two names differing only in
        // case either may be chosen.
        if (equal_blind(e->d_name, comp)) {
          match = e->d_name;
          break;
        }
      }
      ::closedir(d);
      if (match.empty()) return std::nullopt;
      built += match;
    }
    // A slash is added only when more of path follows, so a trailing slash in path is kept and
    // none is invented.
    if (pos <= path.size()) built += "/";
  }
  return built;
}

bool exists_case_blind(const std::string& path) {
  return resolve_case_blind(path).has_value();
}

namespace {

// The directories of PATH in order; an empty entry is the current directory
// (given as ""). None without PATH.
std::vector<std::string> path_dirs() {
  std::vector<std::string> dirs;
  auto path = env("PATH");
  if (!path) return dirs;
  std::size_t pos = 0;
  // The <= bound yields an entry after a trailing colon: "a::b:" gives "a", "", "b", "", and a set
  // but empty PATH gives one "".
  while (pos <= path->size()) {
    const std::size_t colon = path->find(':', pos);
    dirs.push_back(path->substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
    pos = colon == std::string::npos ? path->size() + 1 : colon + 1;
  }
  return dirs;
}

}  // namespace

std::optional<std::string> search_path(const std::string& name) {
  if (auto here = resolve_case_blind(name)) return here;
  if (name.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& dir : path_dirs()) {
    if (auto found = resolve_case_blind(dir_prefix(dir) + name)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> find_command(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& dir : path_dirs()) {
    // An empty entry becomes "./" so the answer always contains a slash and names the current
    // directory explicitly.
    std::string candidate = (dir.empty() ? std::string("./") : dir_prefix(dir)) + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string shell_quote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s', and an empty value gives ''.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

namespace {

// The guardian's process group, for its signal handler.
volatile sig_atomic_t guarded_group = 0;

void kill_guarded_group(int) {
  // A negative pid signals the whole group; the guardian leads that group, so it is killed too,
  // with _exit as the fallback.
  if (guarded_group > 0) ::kill(-guarded_group, SIGKILL);
  ::_exit(128 + SIGKILL);
}

bool read_errno(int fd, int& err) {
  std::size_t got = 0;
  char* at = reinterpret_cast<char*>(&err);
  while (got < sizeof err) {
    ssize_t n = ::read(fd, at + got, sizeof err - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == sizeof err;
}

// In the guardian: the child that becomes the interpreter. Only
// async-signal-safe calls between fork and exec.
[[noreturn]] void exec_interpreter(const char* shell, char* const argv[], int out_fd, int err_fd) {
  ::signal(SIGTERM, SIG_DFL);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  int null_fd = ::open("/dev/null", O_RDONLY);
  // Descriptors made by dup2 drop close-on-exec, so 0, 1 and 2 survive execve while the pipe
  // originals close; output and errors share one pipe.
  if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(out_fd, 2) < 0) {
    int err = errno;
    (void)!::write(err_fd, &err, sizeof err);
    ::_exit(127);
  }
  ::execve(shell, argv, environ);
  // execve returns only on failure; its errno goes to the caller through err_fd and the child ends
  // with 127.
  int err = errno;
  (void)!::write(err_fd, &err, sizeof err);
  ::_exit(127);
}

// The first child: leads the command's process group, waits for the
// interpreter and answers its status. When the run that started it ends in
// any way (a kill -9 too) the kernel tells it, and it kills the whole group,
// so no archiver goes on writing into a bundle nobody will announce.
[[noreturn]] void guard(pid_t parent, const char* shell, char* const argv[], int fds[2],
                        int err_pipe[2]) {
  ::setpgid(0, 0);
  guarded_group = ::getpid();
  struct sigaction sa {};
  sa.sa_handler = kill_guarded_group;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that died before the prctl sends no signal; a changed parent pid shows it, and the
  // group is killed at once.
  if (::getppid() != parent) kill_guarded_group(SIGTERM);
  ::close(fds[0]);
  ::close(err_pipe[0]);
  pid_t pid = ::fork();
  if (pid == 0) exec_interpreter(shell, argv, fds[1], err_pipe[1]);
  if (pid < 0) {
    int err = errno;
    (void)!::write(err_pipe[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(err_pipe[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) ::_exit(127);
  }
  // The interpreter's status is passed on: a kill by SIGTERM (15) becomes exit code 143, which
  // run_command returns as if the interpreter had been signalled directly.
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  ::_exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127);
}

}  // namespace

int run_command(const std::string& command,
                const std::function<void(std::string_view)>& on_output) {
  std::string shell = env("COMSPEC").value_or("/bin/sh");
  if (shell.empty()) shell = "/bin/sh";
  int fds[2];
  // Both pipes are close-on-exec so no later exec keeps a stray end; the interpreter gets the
  // output pipe only through dup2.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  std::string dash_c = "-c";
  std::vector<char*> argv = {shell.data(), dash_c.data(), const_cast<char*>(command.c_str()),
                             nullptr};
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) guard(parent, shell.c_str(), argv.data(), fds, err_pipe);
  ::close(fds[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ::close(fds[0]);
    ::close(err_pipe[0]);
    return -1;
  }
  ::setpgid(pid, pid);  // also here, so the group exists whoever runs first
  int exec_errno = 0;
  // Blocks until the error pipe's last write end closes: a successful execve closes it through
  // close-on-exec and yields no bytes, while a failure delivers the errno.
  const bool exec_failed = read_errno(err_pipe[0], exec_errno);
  ::close(err_pipe[0]);
  char buf[4096];
  // Reading stops only at EOF, once every process holding the output pipe, the command's own
  // children included, has closed it.
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      if (on_output) on_output(std::string_view(buf, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (exec_failed) return -1;
  if (WIFEXITED(status)) {
    // The shell reports an interpreter it could not exec as 127.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

DateTime local_time(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  DateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.weekday = tm.tm_wday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

DateTime now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  DateTime d = local_time(ts.tv_sec);
  // Nanoseconds become hundredths by truncation: 987654321 ns gives 98.
  d.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return d;
}

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long raise_open_file_limit(long n) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return -1;
  // Only a finite soft limit below n is raised, clipped to the hard limit: soft 1024, hard 4096
  // and n 8192 give 4096. The limit is read back, so a refused setrlimit reports the old value.
  if (lim.rlim_cur != RLIM_INFINITY && static_cast<long>(lim.rlim_cur) < n) {
    rlim_t want = static_cast<rlim_t>(n);
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < want) want = lim.rlim_max;
    lim.rlim_cur = want;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    ::getrlimit(RLIMIT_NOFILE, &lim);
  }
  return lim.rlim_cur == RLIM_INFINITY ? n : static_cast<long>(lim.rlim_cur);
}

}  // namespace dos
