// Operating-system services the programs once took from DOS: shared opens and
// locks, wild-card search, PATH search, environment, clock, waits and child
// processes with caught output. Everything fallible returns a value; nothing throws.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// DOS sharing modes, mapped onto flock(): deny read-write = exclusive lock,
// deny write = shared lock, deny none = no lock.
enum class Share { kDenyNone, kDenyWrite, kDenyReadWrite };

// open(2) with flags and perm, then a non-blocking flock for the sharing mode.
// Returns the descriptor, or -1 with errno set; a lock held by another open
// (this process or another) gives -1 with errno == EACCES ("access denied").
int share_open(const std::string& path, int flags, Share share, mode_t perm = 0644);

// DOS wild-card match of a file name ('*' and '?', "*.*" matches names without
// a dot too), without regard to case.
bool wildcard_match(std::string_view pattern, std::string_view name);

struct FoundFile {
  std::string name;  // as spelled on disk
  uint64_t size = 0;
  std::time_t mtime = 0;
};

// Regular files of dir (a directory text, "" = current directory) whose names
// match the DOS wild card pattern, case-blind, sorted by name.
std::vector<FoundFile> find_files(const std::string& dir, std::string_view pattern);
// The same for the files matching any of patterns, in one reading of dir.
std::vector<FoundFile> find_files(const std::string& dir,
                                  std::initializer_list<std::string_view> patterns);

// The existing path whose components match path's case-blind (each component
// looked up in its parent directory), or nullopt. An exact match is preferred.
std::optional<std::string> resolve_case_blind(const std::string& path);

// True when path names an existing file or directory (case-blind, as on DOS).
bool exists_case_blind(const std::string& path);

// Looks for name in the current directory, then in each directory of PATH
// (':'-separated), case-blind. Returns the found path.
std::optional<std::string> search_path(const std::string& name);

// The program the shell runs for the command word name: the first executable
// regular file of exactly that name in a directory of PATH (an empty entry is
// the current directory). nullopt for a name with '/', or when none is found.
// Looks up one name per directory; never reads a directory.
std::optional<std::string> find_command(const std::string& name);

// getenv as a string; nullopt when unset.
std::optional<std::string> env(const char* name);

// Quotes value for a POSIX shell so that it is always one word, taken literally.
std::string shell_quote(std::string_view value);

// Runs command through the interpreter: COMSPEC when set, else /bin/sh, with
// "-c" and the command. Standard input is /dev/null; standard output and error
// go through one pipe to on_output as they arrive. The command runs in a
// process group of its own, led by a small guardian process that waits for it;
// when the calling process ends in any way (kill -9 included) before the
// command does, the guardian kills the whole group, so nothing it started
// outlives the caller. Returns the exit status, 128 + signal number when killed
// by a signal, or -1 when the interpreter cannot be started.
int run_command(const std::string& command, const std::function<void(std::string_view)>& on_output);

struct DateTime {
  int year = 0;     // e.g. 2026
  int month = 0;    // 1..12
  int day = 0;      // 1..31
  int weekday = 0;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The local date and time now (clock_gettime + localtime_r).
DateTime now();
// The local date and time of t.
DateTime local_time(std::time_t t);

// Sleeps for ms milliseconds.
void sleep_ms(int ms);

// Raises the soft open-file limit to at least n (up to the hard limit).
// Returns the soft limit in force afterwards.
long raise_open_file_limit(long n);

}  // namespace dos
