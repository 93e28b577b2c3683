/*
 * Starts a child process with standard input, output and error redirected to unlinked temporary
 * files, waits for it and reads what it wrote back from those files. run forks; the child changes
 * directory, points descriptors 0 to 2 at the scratch files, applies the environment edits and
 * execs, while the parent only waits and then reads each file from its start through
 * Scratch::text. sh runs a command line through /bin/sh -c, and quote turns any string into one
 * single-quoted word that sh reads back unchanged.
 */
#include "tests/support/run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace support {

namespace {

// An unlinked scratch file that closes itself.
struct Scratch {
  // tmpfile gives a file with no name on disk, so nothing is left behind if the test dies; f stays
  // null when it cannot be made, and every member checks for that.
  std::FILE* f = std::tmpfile();
  ~Scratch() {
    if (f) std::fclose(f);
  }
  int fd() const { return f ? ::fileno(f) : -1; }
  std::string text() const {
    std::string s;
    if (!f) return s;
    ::lseek(fd(), 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd(), buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
  }
};

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult r;
  if (argv.empty()) return r;
  Scratch in, out, err;
  // A missing scratch file leaves status at -1, the same answer as a child that never started.
  if (!in.f || !out.f || !err.f) return r;
  // The input is rewound after writing so the child reads it from the start; empty input leaves an
  // empty file, and the child sees end of file at once.
  if (!options.input.empty()) {
    if (::write(in.fd(), options.input.data(), options.input.size()) !=
        static_cast<ssize_t>(options.input.size()))
      return r;
    ::lseek(in.fd(), 0, SEEK_SET);
  }
  // Buffered stdio output still pending would otherwise be written twice, once by each process
  // after the fork.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    // 126 for a directory that cannot be entered and 127, further down, for a program execvp
    // cannot start, so the parent can tell these apart from the program's own codes.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    ::dup2(in.fd(), 0);
    ::dup2(out.fd(), 1);
    ::dup2(options.merge_err ? out.fd() : err.fd(), 2);
    for (const std::string& e : options.env) {
      auto eq = e.find('=');
      std::string name = e.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : e.substr(eq + 1);
      // An empty value removes the variable: "NAME=" and a bare "NAME" both unset it, so there is
      // no way to set it to "".
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // execvp takes non-const char pointers, so they are taken from a copy of the strings; the null
    // entry ends the list.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // A wait cut short by a signal is retried so the child's status is not lost; any other error
  // leaves status at -1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return r;
  }
  // Example: a child ended by SIGKILL (9) reports 128 + 9 = 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = out.text();
  r.err = err.text();
  return r;
}

RunResult sh(const std::string& command, const RunOptions& options) {
  return run({"/bin/sh", "-c", command}, options);
}

std::string quote(const std::string& word) {
  std::string q = "'";
  // A single quote cannot appear inside single quotes, so each one becomes '\'' (close, escaped
  // quote, reopen). Example: it's becomes 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace support
