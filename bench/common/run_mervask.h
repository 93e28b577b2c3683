// Runs the built mervask once for a benchmark and reports what the child used.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

extern char** environ;

// One `mervask <operation>` in dir, output to /dev/null. On return the child's
// peak memory in KiB and its processor time (user + system) in seconds. True
// when it ran and exited with 0.
inline bool run_mervask(const std::filesystem::path& dir, const char* operation, long* maxrss_kib,
                        double* cpu_s) {
  namespace fs = std::filesystem;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(CORVANE_BIN_DIR "/mervask"),
                             const_cast<char*>(operation), nullptr};
  // posix_spawn has no portable chdir; the parent moves around the spawn.
  fs::path old = fs::current_path();
  fs::current_path(dir);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return false;
  *maxrss_kib = ru.ru_maxrss;
  *cpu_s = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
