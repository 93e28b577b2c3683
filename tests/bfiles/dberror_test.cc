/*
 * Checks the database layer's error reporting and path helpers: what dmerror prints and logs for a
 * zero, an ordinary, a 300 and a fatal status, the status text table, splitting a path into drive
 * and nodes, directory checks, and the retrying shared open. In each test a FakeHost collects the
 * logged lines, and stdout is captured around the call so the printed text can be compared
 * exactly. The lock tests fork a child that takes an exclusive flock and then writes one byte to a
 * pipe. The parent blocks on that byte, so its open always starts while the lock is held.
 */
#include "bfiles/dberror.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bfiles/databases.h"
#include "gtest/gtest.h"
#include "tests/bfiles/common.h"

namespace {

TEST(Dmerror, StatusZeroWritesNothing) {
  FakeHost host;
  testing::internal::CaptureStdout();
  // Status 0 means no error: nothing is printed or logged, even with the fatal flag set to 1.
  dmerror("Open area", "areas.cc", 10, 0, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(host.lines.empty());
}

TEST(Dmerror, NonFatalLogsAndPrintsBothLines) {
  FakeHost host;
  testing::internal::CaptureStdout();
  dmerror("Open area", "areas.cc", 42, 12, 0);
  std::string out = testing::internal::GetCapturedStdout();
  const std::string line1 = "Open area: at line 42 in file  areas.cc   (12)";
  const std::string line2 = "==>File not found.<=";
  // The first line gives where the error happened, with the status in parentheses. The second line
  // is the status text from the table, framed by ==> and <=. Both lines are printed and both are
  // logged.
  EXPECT_EQ(out, line1 + "\n" + line2 + "\n");
  ASSERT_EQ(host.lines.size(), 2u);
  EXPECT_EQ(host.lines[0], line1);
  EXPECT_EQ(host.lines[1], line2);
}

TEST(Dmerror, Status300OnlyLogsFirstLine) {
  FakeHost host;
  testing::internal::CaptureStdout();
  // Unlike status 12 above, status 300 is only logged, and only its location line: nothing is
  // printed and no text line follows.
  dmerror("own", "x.cc", 1, 300, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_EQ(host.lines[0], "own: at line 1 in file  x.cc   (300)");
}

TEST(Dmerror, FatalCallsLogoffThenExitsWithOne) {
  FakeHost host;
  // EXPECT_EXIT runs the call in a forked child. With the fatal flag set, the child must exit with
  // code 1 after writing "log_off called" to stderr.
  EXPECT_EXIT(dmerror("Open area", "areas.cc", 7, 85, 1), testing::ExitedWithCode(1),
              "log_off called");
}

TEST(BtrvError, TextsAtTheTableEdges) {
  struct Case {
    int status;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "Invalid operation on file."},
      {66, "Undefined error occurred during operation on file."},
      {85, "File is locked. Another application is using this file exclusively."},
      {93, "Incompatible lock type for file"},
      {100, "Undefined error occurred during operation on file."},
  };
  // Statuses 66 and 100 share the "Undefined error" text, and status 0 maps to an empty string.
  for (const Case& c : cases) EXPECT_STREQ(BTRV_ERROR[c.status], c.text) << c.status;
  // Past the end of the table, btrv_error_text builds a text that contains the status number
  // itself.
  EXPECT_NE(std::string(btrv_error_text(301)).find("301"), std::string::npos);
}

TEST(GetDrive, Cases) {
  struct Case {
    const char* path;
    int status;
    const char* drive;
    const char* rest;
    const char* printed;
  } cases[] = {
      {"C:\\BBS\\MSGHDR.CV", 0, "C:\\", "BBS\\MSGHDR.CV", ""},
      {"MSGHDR.CV", 10, "", "MSGHDR.CV", ": missing in file name\n"},
      {"C:", 11, "", "C:", "\\ missing in file name\n"},
  };
  for (const Case& c : cases) {
    char drive[80] = {};
    char path[80];
    std::strcpy(path, c.path);
    testing::internal::CaptureStdout();
    // On success get_drive moves "C:\" into drive and leaves the rest in path. It returns 10 when
    // the colon is missing and 11 when the backslash after it is missing; in both cases it prints
    // a complaint and leaves path as it was.
    EXPECT_EQ(get_drive(drive, path), c.status) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.path;
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(path, c.rest);
  }
}

TEST(GetNode, TakesOneComponentAtATime) {
  char built[80] = "/";
  char path[80] = "tmp/a/b";
  // Each call moves one component, with its slash, from the front of path onto built. For
  // "tmp/a/b" three calls build "/tmp/a/b" and empty path; a fourth call on the empty rest returns
  // 1.
  EXPECT_EQ(get_node(built, path), 0);
  EXPECT_STREQ(built, "/tmp/");
  EXPECT_EQ(get_node(built, path), 0);
  EXPECT_EQ(get_node(built, path), 0);
  EXPECT_STREQ(built, "/tmp/a/b");
  EXPECT_STREQ(path, "");
  EXPECT_EQ(get_node(built, path), 1);
}

TEST(ValidatePath, ExistingAndMissingDirectories) {
  TempDir t;
  EXPECT_EQ(validate_path(t.dir().c_str()), 0);
  // validate_path returns 1 when the directories in the name do not exist, and 0 for an existing
  // directory.
  EXPECT_EQ(validate_path(t.path("missing/deeper/AREAINFO.CV").c_str()), 1);
  EXPECT_EQ(path_exists(t.dir().c_str(), 0), 1);
  EXPECT_EQ(path_exists(t.path("nothing").c_str(), 7), 0);
}

TEST(Opens, RetriesALockHeldByAnotherProcessForAboutTwoSeconds) {
  TempDir t;
  std::string file = t.path("MSGINFO.CV");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
    flock(fd, LOCK_EX);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    sleep(5);
    _exit(0);
  }
  char c;
  // Blocks until the child reports the lock taken, so the timing below measures only the retries.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  auto start = std::chrono::steady_clock::now();
  // While the other process holds the lock, opens retries and then returns -1. The 1.9 and 10
  // second bounds leave room for scheduling.
  int fd = opens(file.c_str(), O_RDWR, dos::Share::kDenyReadWrite, 0644);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // errno is saved before kill and waitpid can change it.
  int saved = errno;
  // The child would sleep for five seconds; killing it releases its flock at once.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(saved, EACCES);
  EXPECT_GE(secs, 1.9);
  EXPECT_LT(secs, 10.0);

  // Once the holder is gone the same open succeeds at once.
  fd = opens(file.c_str(), O_RDWR, dos::Share::kDenyReadWrite, 0644);
  EXPECT_GE(fd, 0);
  close(fd);
}

TEST(Opens, MissingFileFailsAtOnce) {
  TempDir t;
  auto start = std::chrono::steady_clock::now();
  // A missing file is not a lock conflict, so it fails with ENOENT without waiting through the
  // retries.
  EXPECT_EQ(opens(t.path("none").c_str(), O_RDWR, dos::Share::kDenyNone, 0644), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.5);
}

}  // namespace
