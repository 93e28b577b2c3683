/*
 * Exercises the dos platform layer against the real file system and shell: DOS wildcards,
 * case-blind file finding and path resolution, PATH search, shell quoting, command running,
 * share-mode locks across processes, the clock and the open-file limit. PATH, the working
 * directory and COMSPEC are process-wide, so the tests that change them set them back at the end.
 */
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using support::TempDir;

// Writes name in t with content; the full path.
std::string put(const TempDir& t, const std::string& name, const std::string& content = "x") {
  // Writes the file, then returns its full path so callers can pass it on, for example to set
  // permissions.
  support::write_file(t.file(name), content);
  return t.file(name);
}

struct WildCase {
  const char* pattern;
  const char* name;
  bool match;
};

// Matching ignores case, and "*.*" also matches names with no dot or with several dots. "FILES.*"
// matches plain FILES. Each "?" needs exactly one character, so a seven-character stem fails
// against eight.
TEST(Wildcard, DosRules) {
  const WildCase cases[] = {
      {"*.PKT", "0a1b2c3d.pkt", true},
      {"*.PKT", "0a1b2c3d.PKT", true},
      {"*.PKT", "0a1b2c3d.pk", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"FILES.*", "FILES", true},
      {"FILES.*", "files.bbs", true},
      {"????????.MO?", "0000fff0.mo1", true},
      {"????????.MO?", "000fff0.mo1", false},
      {"*.msg", "12.MSG", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Only regular files are returned, so dir.pkt is skipped. Results come sorted by byte order, which
// puts "TWO.PKT" before "one.pkt". A missing directory gives an empty list rather than an error.
TEST(FindFiles, CaseBlindRegularFilesWithSizes) {
  TempDir t;
  put(t, "one.pkt", "12345");
  put(t, "TWO.PKT", "1");
  put(t, "three.txt");
  fs::create_directory(t.path() + "/dir.pkt");
  auto found = dos::find_files(t.path(), "*.PKT");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "TWO.PKT");
  EXPECT_EQ(found[1].name, "one.pkt");
  EXPECT_EQ(found[1].size, 5u);
  EXPECT_GT(found[1].mtime, 0);
  EXPECT_TRUE(dos::find_files(t.path() + "/missing", "*.*").empty());
}

// A file matching several patterns, such as MV2.$$$, is listed once. The order follows the names,
// not the order of the patterns.
TEST(FindFiles, SeveralPatternsInOneReadingGiveEachFileOnce) {
  TempDir t;
  put(t, "MV1.$$J");
  put(t, "a.$$$");
  put(t, "MV2.$$$");
  put(t, "b.pkt");
  fs::create_directory(t.path() + "/dir.$$$");
  std::vector<std::string> names;
  for (const auto& f : dos::find_files(t.path(), {"MV*.$$J", "*.$$$", "MV*.*"}))
    names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"MV1.$$J", "MV2.$$$", "a.$$$"}));
}

// Each path component is matched case-blind against its directory's entries, and one missing
// component means no result. exists_case_blind also accepts a trailing slash.
TEST(ResolveCaseBlind, MatchesEachComponent) {
  TempDir t;
  fs::create_directories(t.path() + "/Files/Games");
  put(t, "Files/Games/Doom.ZIP");
  auto r = dos::resolve_case_blind(t.path() + "/FILES/games/doom.zip");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, t.path() + "/Files/Games/Doom.ZIP");
  EXPECT_FALSE(dos::resolve_case_blind(t.path() + "/FILES/none/doom.zip").has_value());
  EXPECT_TRUE(dos::exists_case_blind(t.path() + "/files/"));
}

// The current directory is searched first, and a hit there is returned as the bare name as stored.
// Otherwise PATH is searched, skipping nonexistent entries, and the result is the directory plus
// the stored name.
TEST(SearchPath, CurrentDirectoryThenPath) {
  TempDir a, b;
  put(b, "CVCONFIG.000");
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::string old_cwd = fs::current_path();
  fs::current_path(a.path());
  ::setenv("PATH", ("/nonexistent:" + b.path()).c_str(), 1);
  auto found = dos::search_path("cvconfig.000");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, b.path() + "/CVCONFIG.000");
  put(a, "cvconfig.000");
  found = dos::search_path("CVCONFIG.000");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "cvconfig.000");
  ::setenv("PATH", old_path.c_str(), 1);
  fs::current_path(old_cwd);
}

// Unlike the file helpers, find_command uses the exact name and needs an executable regular file.
// The non-executable tool in a is passed over for the one in b, and a directory, an empty name or
// an absolute path finds nothing.
TEST(FindCommand, ExactNameExecutableFileAlongPath) {
  TempDir a, b, c;
  put(a, "tool");  // not executable
  fs::create_directories(a.file("dir"));
  fs::permissions(put(b, "tool"), fs::perms::owner_all);
  fs::permissions(put(b, "TOOL2"), fs::perms::owner_all);
  fs::permissions(put(c, "tool2"), fs::perms::owner_all);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent:" + a.path() + ":" + b.path() + ":" + c.path()).c_str(), 1);
  struct Case {
    const char* name;
    std::string found;  // "" = none
  };
  const Case cases[] = {
      {"tool", b.path() + "/tool"},
      // The shell matches the exact name: TOOL2 in b is not tool2.
      {"tool2", c.path() + "/tool2"},
      {"TOOL", ""},
      {"dir", ""},
      {"missing", ""},
      {"", ""},
      {"/bin/sh", ""},
  };
  for (const Case& k : cases) {
    auto found = dos::find_command(k.name);
    EXPECT_EQ(found.value_or(""), k.found) << k.name;
  }
  ::setenv("PATH", old_path.c_str(), 1);
}

// printf prints each argument followed by "|". Any splitting or expansion of the quoted value
// would change the output, and an empty value must still arrive as one argument, giving a lone
// "|".
TEST(ShellQuote, SurvivesTheShellAsOneWord) {
  const char* values[] = {"plain", "0000FFF0;rm -rf ~.MO1", "it's", "$HOME `id` \"q\"", ""};
  for (const char* v : values) {
    std::string out;
    int rc = dos::run_command("printf '%s|' " + dos::shell_quote(v),
                              [&](std::string_view s) { out += s; });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, std::string(v) + "|");
  }
}

// stderr reaches the same callback as stdout. The status is the exit code, 128 plus the signal
// when the shell is killed, and -1 when the shell named by COMSPEC cannot be run.
TEST(RunCommand, CatchesOutputAndErrorAndStatus) {
  ::unsetenv("COMSPEC");
  std::string out;
  int rc =
      dos::run_command("echo out; echo err >&2; exit 7", [&](std::string_view s) { out += s; });
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(out, "out\nerr\n");
  EXPECT_EQ(dos::run_command("kill -9 $$", nullptr), 128 + 9);
  ::setenv("COMSPEC", "/nonexistent/shell", 1);
  EXPECT_EQ(dos::run_command("true", nullptr), -1);
  ::unsetenv("COMSPEC");
}

// A deny-read-write open refuses a later deny-write open with EACCES even within the same process,
// while a deny-none open still succeeds. The lock also holds against a forked child, is freed by
// close, and a missing file gives ENOENT.
TEST(ShareOpen, ExclusiveLockRefusesOtherOpensWithAccessDenied) {
  TempDir t;
  std::string p = put(t, "MSGINFO.CV");
  int fd = dos::share_open(p, O_RDWR, dos::Share::kDenyReadWrite);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(dos::share_open(p, O_RDONLY, dos::Share::kDenyWrite), -1);
  EXPECT_EQ(errno, EACCES);
  int free_fd = dos::share_open(p, O_RDONLY, dos::Share::kDenyNone);
  EXPECT_GE(free_fd, 0);
  ::close(free_fd);

  // The child reports success only when its own exclusive open is refused with EACCES.
  pid_t child = ::fork();
  if (child == 0) {
    int c = dos::share_open(p, O_RDWR, dos::Share::kDenyReadWrite);
    ::_exit(c == -1 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(fd);
  fd = dos::share_open(p, O_RDWR, dos::Share::kDenyReadWrite);
  EXPECT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(dos::share_open(t.path() + "/missing", O_RDONLY, dos::Share::kDenyNone), -1);
  EXPECT_EQ(errno, ENOENT);
}

// local_time(0) falls in 1969 in time zones west of UTC, so either year is accepted.
TEST(Clock, NowIsPlausible) {
  dos::DateTime d = dos::now();
  EXPECT_GE(d.year, 2024);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_LT(d.hundredths, 100);
  dos::DateTime e = dos::local_time(0);
  EXPECT_TRUE(e.year == 1970 || e.year == 1969);
}

// The call returns the resulting limit, which must reach at least the value asked for.
TEST(OpenFileLimit, RaisedToAtLeast255) {
  EXPECT_GE(dos::raise_open_file_limit(255), 255);
}

}  // namespace
