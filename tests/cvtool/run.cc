#include "tests/cvtool/run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bfiles/host.h"

void logprintf(const char*, ...) {}
void fixpath(char* path, std::size_t capacity) {
  size_t n = std::strlen(path);
  if ((n == 0 || path[n - 1] != '/') && n + 1 < capacity) {
    path[n] = '/';
    path[n + 1] = '\0';
  }
}
void logoff_p(const char*, int, int, int, const char*, int) {}

namespace {

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

}  // namespace

run_result cvtool(const std::string& cwd, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
  // Output goes to files so that neither pipe can fill and stall the child.
  char out_name[] = "/tmp/cvtool_out_XXXXXX";
  char err_name[] = "/tmp/cvtool_err_XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  run_result r;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    for (const std::string& e : env) {
      auto eq = e.find('=');
      std::string name = e.substr(0, eq), value = e.substr(eq + 1);
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    std::string bin = CORVANE_BIN_DIR "/cvtool";
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  lseek(out_fd, 0, SEEK_SET);
  lseek(err_fd, 0, SEEK_SET);
  r.out = drain(out_fd);
  r.err = drain(err_fd);
  close(out_fd);
  close(err_fd);
  unlink(out_name);
  unlink(err_name);
  return r;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/cvtool_test_XXXXXX";
  char* d = mkdtemp(tmpl);
  if (d == nullptr) std::abort();
  dir_ = std::string(d) + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}
