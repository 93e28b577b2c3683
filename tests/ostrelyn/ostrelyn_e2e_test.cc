// End-to-end runs of the ostrelyn binary in a fresh temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ostrelyn/ra_fixture.h"
#include "tests/ostrelyn/users_cv_check.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The banner comes first in every run, including the usage and failure runs.
const std::string kBanner = "OSTRELYN:  RA to Corvane User data base conversion.\n\n";
const std::string kUsage =
    "Usage:  ostrelyn DIR\n"
    "        Where DIR is the directory which contains\n"
    "        USERS.BBS and USERSXI.BBS (RA format user base). The\n"
    "        new USERS.CV file will be written to the current\n"
    "        working directory.\n"
    "\n"
    "        Exit status 0 if successful or 1 if failed.\n";
// Starts with a bell character. It is printed when either input is missing or is not a file that
// can be opened.
const std::string kOpenError =
    "\aUnable to open USERS.BBS/USERSXI.BBS!\n"
    "Usage:  ostrelyn DIR\n"
    "        Where DIR is the directory which contains\n"
    "        USERS.BBS and USERSXI.BBS (RA format user base).\n"
    "\n\n";

// Each user passes through three phases on one line, and each phase returns to the start of the
// line. The number is padded to four digits, so user 1 shows as "#0001".
std::string progress(unsigned n) {
  char buf[96];
  std::snprintf(buf, sizeof buf,
                "\rReading    user #%04u\rConverting user #%04u\rWriting    user #%04u", n, n, n);
  return buf;
}

// Not on a terminal, so the closing banner starts a new line after the
// progress line instead of a cleared screen.
std::string done(unsigned users) {
  // The count is padded to four digits. For example, 2 users print "Converted 0002 users."
  char buf[128];
  std::snprintf(buf, sizeof buf,
                "\nOSTRELYN:  RA to Corvane User data base conversion.\n\n"
                "\n\nConverted %04u users.\n* Done *\n\n",
                users);
  return buf;
}

// rc stays -1 until the child has been reaped.
struct Outcome {
  int rc = -1;
  std::string out;
};

class OstrelynE2e : public ::testing::Test {
 protected:
  // ra_ holds the inputs and work_ is the child's current directory, so work_names sees only what
  // ostrelyn leaves behind.
  void SetUp() override {
    root_ = tmp_.path();
    ra_ = root_ / "ra";
    work_ = root_ / "work";
    fs::create_directories(ra_);
    fs::create_directories(work_);
  }

  // Runs ostrelyn with args in the work directory; stdout and stderr together.
  // A file_limit above 0 caps the size of any file it writes, so that a write
  // fails with "File too large".
  Outcome run(const std::vector<std::string>& args, rlim_t file_limit = 0) {
    // One pipe carries both stdout and stderr, so the captured text keeps the order in which the
    // program wrote it.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      // Exit codes 125 to 127 mark setup failures in the child, kept apart from ostrelyn's own 0
      // and 1.
      if (::chdir(work_.c_str()) != 0) ::_exit(126);
      if (file_limit > 0) {
        // With SIGXFSZ ignored, going past the size limit makes the write fail with "File too
        // large" instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{file_limit, file_limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(125);
      }
      std::vector<char*> argv;
      std::string bin = CORVANE_BIN_DIR "/ostrelyn";
      argv.push_back(bin.data());
      // execv takes non-const pointers. The strings outlive the call, because exec or _exit
      // follows immediately.
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    Outcome r;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal is reported as 128 plus the signal number, so it cannot be
    // mistaken for exit 0 or 1.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
  }

  static void write_file(const fs::path& p, const std::vector<uint8_t>& data) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }

  void write_users(const std::vector<ra_fixture::User>& users, std::size_t trailing = 0,
                   const char* name = "USERS.BBS") {
    std::vector<uint8_t> data;
    for (const auto& u : users) {
      auto rec = ra_fixture::users_bbs(u);
      data.insert(data.end(), rec.begin(), rec.end());
    }
    // The trailing 0x55 bytes form an incomplete record after the whole ones.
    data.insert(data.end(), trailing, 0x55);
    write_file(ra_ / name, data);
  }

  // USERSXI.BBS of count records; record i is xis[i] when given, else one whose
  // handle names its index.
  void write_xi(std::size_t count,
                const std::vector<std::pair<std::size_t, ra_fixture::UserXi>>& xis,
                const char* name = "USERSXI.BBS") {
    std::vector<uint8_t> data;
    for (std::size_t i = 0; i < count; ++i) {
      ra_fixture::UserXi x;
      x.handle = "xi" + std::to_string(i);
      // If an index is given more than once, the last entry for it wins.
      for (const auto& [at, given] : xis)
        if (at == i) x = given;
      auto rec = ra_fixture::usersxi_bbs(x);
      data.insert(data.end(), rec.begin(), rec.end());
    }
    write_file(ra_ / name, data);
  }

  // The names in the work directory, sorted.
  std::vector<std::string> work_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<uint8_t> users_cv() {
    std::ifstream f(work_ / "USERS.CV", std::ios::binary);
    // If USERS.CV is missing, the stream fails and the result is an empty vector.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  support::TempDir tmp_;
  fs::path root_, ra_, work_;
};

TEST_F(OstrelynE2e, ConvertsUsersWithExactConsoleText) {
  ra_fixture::User a, b;
  a.name = "Alice Smith";
  a.xi_index = 1;
  b.name = "Bob Jones";
  b.password = "hunter2";
  b.xi_index = 0;
  ra_fixture::UserXi xa, xb;
  xa.handle = "Ally";
  xb.handle = "Bobby";
  // a is first in USERS.BBS but points at XI record 1, so this checks that users are matched by
  // xi_index and not by position.
  write_users({a, b});
  write_xi(2, {{0, xb}, {1, xa}});

  Outcome r = run({ra_.string()});
  EXPECT_EQ(r.rc, 0);
  // After the last user, the loop shows one more "Reading" step for the next number, #0003, before
  // it finds the end of the file.
  EXPECT_EQ(r.out, kBanner + progress(1) + progress(2) + "\rReading    user #0003" + done(2));
  auto cv = users_cv();
  // Each USERS.CV record is 880 bytes, and users are numbered from 1 in USERS.BBS order.
  ASSERT_EQ(cv.size(), 2 * 880u);
  users_cv_check::expect_record(cv.data(), a, xa, 1);
  users_cv_check::expect_record(cv.data() + 880, b, xb, 2);
}

TEST_F(OstrelynE2e, EmptyUserBaseGivesEmptyFileAndZeroCount) {
  write_users({});
  write_xi(0, {});
  Outcome r = run({ra_.string()});
  EXPECT_EQ(r.rc, 0);
  // Even with no users, one "Reading" step for #0001 appears and an empty USERS.CV is still
  // created.
  EXPECT_EQ(r.out, kBanner + "\rReading    user #0001" + done(0));
  EXPECT_TRUE(fs::exists(work_ / "USERS.CV"));
  EXPECT_EQ(users_cv().size(), 0u);
}

TEST_F(OstrelynE2e, TwoUsersSharingOneXiRecordEachGetACopy) {
  ra_fixture::User a, b;
  a.name = "First";
  b.name = "Second";
  // Both users point at XI record 2, so that record is read twice and each output record receives
  // its own copy.
  a.xi_index = b.xi_index = 2;
  ra_fixture::UserXi shared;
  shared.handle = "Shared";
  shared.comment = "one record, two users";
  write_users({a, b});
  write_xi(3, {{2, shared}});
  Outcome r = run({ra_.string()});
  EXPECT_EQ(r.rc, 0) << r.out;
  auto cv = users_cv();
  ASSERT_EQ(cv.size(), 2 * 880u);
  users_cv_check::expect_record(cv.data(), a, shared, 1);
  users_cv_check::expect_record(cv.data() + 880, b, shared, 2);
}

TEST_F(OstrelynE2e, XiIndexPastTheEndStopsWithTheUsersxiError) {
  ra_fixture::User good, bad;
  good.xi_index = 1;
  bad.xi_index = 2;  // USERSXI.BBS holds records 0 and 1
  write_users({good, bad, good});
  write_xi(2, {});
  Outcome r = run({ra_.string()});
  // The second user's index is past the end, so the run stops right after reading it. The third
  // user is never reached, and the exit code is 1.
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, kBanner + progress(1) + "\rReading    user #0002" +
                       "\n\aError reading USERSXI.BBS, file corrupted!\n");
  // No half-converted user base is left behind, under any name.
  EXPECT_TRUE(work_names().empty());
}

TEST_F(OstrelynE2e, XiRecordBeyond64KIsReadFromItsFullOffset) {
  // Record 300 starts at 75,900; a 16-bit offset would land on record 40.
  ra_fixture::User u;
  // 300 × 253 bytes per XI record gives the 75,900-byte offset.
  u.xi_index = 300;
  ra_fixture::UserXi far;
  far.handle = "Far away";
  far.comment = "beyond the first 64 KB";
  write_users({u});
  write_xi(301, {{300, far}});
  Outcome r = run({ra_.string()});
  EXPECT_EQ(r.rc, 0) << r.out;
  auto cv = users_cv();
  ASSERT_EQ(cv.size(), 880u);
  users_cv_check::expect_record(cv.data(), u, far, 1);
}

TEST_F(OstrelynE2e, LongNameIsStoredAs34Characters) {
  ra_fixture::User u;
  u.name = "Bartholomew Maximilian Featherstone";  // 35 characters
  ASSERT_EQ(u.name.size(), 35u);
  u.credit = 10;
  u.pending = 20;
  write_users({u});
  write_xi(1, {});
  ASSERT_EQ(run({ra_.string()}).rc, 0);
  auto cv = users_cv();
  ASSERT_EQ(cv.size(), 880u);
  // text_at reads the 35-byte name field at offset 0.
  EXPECT_EQ(users_cv_check::text_at(cv.data(), 0, 35), u.name.substr(0, 34));
  // The credit field sits at offset 594 of the USERS.CV record: 10 - 20 wraps to 65526.
  EXPECT_EQ(users_cv_check::u16_at(cv.data(), 594), 65526u);
}

TEST_F(OstrelynE2e, TrailingPartialRecordIsReported) {
  // Every count from 1 to 157 leaves a partial record. The two whole records convert, and then
  // reading #0003 finds the leftover bytes, whose count the message reports.
  for (std::size_t trailing : {1u, 100u, 157u}) {
    write_users({ra_fixture::User{}, ra_fixture::User{}}, trailing);
    write_xi(1, {});
    Outcome r = run({ra_.string()});
    EXPECT_EQ(r.rc, 1) << trailing;
    EXPECT_EQ(r.out, kBanner + progress(1) + progress(2) + "\rReading    user #0003" +
                         "\n\aUSERS.BBS ends in a partial record (" + std::to_string(trailing) +
                         " of 158 bytes), file truncated!\n")
        << trailing;
    EXPECT_TRUE(work_names().empty()) << trailing;
  }
}

// A good USERS.CV survives every kind of failed run unchanged, and the failed
// run leaves no temporary file beside it.
TEST_F(OstrelynE2e, FailedRunLeavesAGoodUsersCvAsItWas) {
  struct Case {
    const char* name;
    std::size_t trailing;
    uint16_t second_xi;
    rlim_t file_limit;
  } cases[] = {
      {"USERSXI.BBS index past the end", 0, 7, 0},
      {"USERS.BBS cut short", 80, 0, 0},
      {"write fails", 0, 0, 1000},
  };
  for (const Case& c : cases) {
    ra_fixture::User a, b, d;
    a.name = "Alice";
    b.name = "Bob";
    d.name = "Dora";
    write_users({a, b, d});
    write_xi(1, {});
    // The first run writes the good three-user file of 2640 bytes.
    ASSERT_EQ(run({ra_.string()}).rc, 0) << c.name;
    const std::vector<uint8_t> good = users_cv();
    ASSERT_EQ(good.size(), 3 * 880u);

    b.xi_index = c.second_xi;
    // Only two users are given now, so any completed rewrite would shrink the file. An unchanged
    // file proves nothing replaced it.
    write_users({a, b}, c.trailing);
    Outcome r = run({ra_.string()}, c.file_limit);
    EXPECT_EQ(r.rc, 1) << c.name << r.out;
    EXPECT_EQ(r.out.find("* Done *"), std::string::npos) << c.name;
    EXPECT_EQ(users_cv(), good) << c.name;
    EXPECT_EQ(work_names(), std::vector<std::string>{"USERS.CV"}) << c.name;
    // The mode of the surviving file also stays owner read and write only.
    EXPECT_EQ(fs::status(work_ / "USERS.CV").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << c.name;
  }
}

// The inputs are found by name regardless of case.
TEST_F(OstrelynE2e, InputNamesAreFoundWhateverTheirCase) {
  write_users({ra_fixture::User{}}, 0, "users.bbs");
  write_xi(1, {}, "UsersXi.Bbs");
  Outcome r = run({ra_.string()});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(users_cv().size(), 880u);
}

TEST_F(OstrelynE2e, MissingArgumentPrintsUsage) {
  // Without DIR the run prints the banner and usage, ends with 1, and creates no file.
  Outcome r = run({});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, kBanner + kUsage);
  EXPECT_FALSE(fs::exists(work_ / "USERS.CV"));
}

TEST_F(OstrelynE2e, MissingInputFails) {
  struct Case {
    const char* name;
    bool users, xi;
  } cases[] = {
      {"no USERS.BBS", false, true}, {"no USERSXI.BBS", true, false}, {"neither", false, false}};
  for (const Case& c : cases) {
    fs::remove_all(ra_);
    fs::create_directories(ra_);
    if (c.users) write_users({ra_fixture::User{}});
    if (c.xi) write_xi(1, {});
    Outcome r = run({ra_.string()});
    EXPECT_EQ(r.rc, 1) << c.name;
    EXPECT_EQ(r.out, kBanner + kOpenError) << c.name;
    EXPECT_FALSE(fs::exists(work_ / "USERS.CV")) << c.name;
  }
  // A directory that does not exist gives the same open error.
  Outcome r = run({(root_ / "nowhere").string()});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, kBanner + kOpenError);
}

// A directory carrying an input's name is treated as an input that cannot be opened.
TEST_F(OstrelynE2e, DirectoryNamedLikeAnInputIsNotOpened) {
  fs::create_directories(ra_ / "USERS.BBS");
  write_xi(1, {});
  Outcome r = run({ra_.string()});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, kBanner + kOpenError);
}

TEST_F(OstrelynE2e, OutputThatCannotBeCreatedFails) {
  write_users({ra_fixture::User{}});
  write_xi(1, {});
  fs::create_directories(work_ / "USERS.CV");  // even root cannot open this for writing
  Outcome r = run({ra_.string()});
  EXPECT_EQ(r.rc, 1);
  // The error line is followed by "Fatal Error" on a line of its own.
  EXPECT_EQ(r.out, kBanner + "\aUnable to create USERS.CV in current directory!\nFatal Error\n");
}

TEST_F(OstrelynE2e, FailedWriteIsReportedNotCalledSuccess) {
  write_users({ra_fixture::User{}, ra_fixture::User{}});
  write_xi(1, {});
  // With a 1000-byte cap, the first 880-byte record fits and the second would cross the cap, so
  // its write fails. The work directory is left empty afterwards.
  Outcome r = run({ra_.string()}, 1000);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("\n\aError writing USERS.CV: File too large!\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("* Done *"), std::string::npos);
  EXPECT_TRUE(work_names().empty());
}

TEST_F(OstrelynE2e, UsersCvIsReadableByItsOwnerOnly) {
  write_users({ra_fixture::User{}});
  write_xi(1, {});
  ::umask(022);
  ASSERT_EQ(run({ra_.string()}).rc, 0);
  EXPECT_EQ(fs::status(work_ / "USERS.CV").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // An existing world-readable USERS.CV is narrowed as it is rewritten.
  fs::permissions(work_ / "USERS.CV",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(run({ra_.string()}).rc, 0);
  EXPECT_EQ(fs::status(work_ / "USERS.CV").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(users_cv().size(), 880u);
}

TEST_F(OstrelynE2e, ExtraArgumentsAreIgnored) {
  write_users({ra_fixture::User{}});
  write_xi(1, {});
  // Words after DIR do not change the result.
  Outcome r = run({ra_.string(), "extra", "more"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(users_cv().size(), 880u);
}

}  // namespace
