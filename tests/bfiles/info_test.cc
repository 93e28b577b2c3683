/*
 * Tests the message-number file, which holds a 12-byte record of three little-endian 32-bit
 * values. setup_info builds the file name from a directory. take_msg_number reads the record,
 * raises the first and third values by one, writes the record back and returns the new first
 * value. create_info zeroes the first 12 bytes. open_info fails fatally when another process holds
 * the file. bytes_of builds the expected bytes so the tests can compare raw file content.
 */
#include "bfiles/info.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bfiles/dberror.h"
#include "gtest/gtest.h"
#include "tests/bfiles/common.h"

namespace {

std::string bytes_of(uint32_t a, uint32_t b, uint32_t c) {
  std::string s;
  for (uint32_t v : {a, b, c}) {
    // Byte i of each value holds bits 8i to 8i+7, so bytes_of(1, 0, 0) starts with 01 00 00 00.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return s;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

TEST(Info, NumberingFromTheFileContent) {
  struct Case {
    const char* what;
    bool present;
    std::string before;
    uint32_t number;
    std::string after;
  } cases[] = {
      {"missing", false, "", 1, bytes_of(1, 1, 1)},
      {"empty", true, "", 1, bytes_of(1, 1, 1)},
      {"in use", true, bytes_of(41, 7, 35), 42, bytes_of(42, 7, 36)},
      {"high bytes", true, bytes_of(0x01020304, 9, 0x00FF00FF), 0x01020305,
       bytes_of(0x01020305, 9, 0x00FF0100)},
  };
  for (const Case& c : cases) {
    TempDir t;
    if (c.present) write_file(t.path("MSGINFO.CV"), c.before);
    // The stale 99s show that a missing or empty file does not start from the record held in
    // memory: both cases give 1, 1, 1.
    info_info = {99, 99, 99};  // what an earlier message base left behind
    ASSERT_EQ(setup_info(t.dir().c_str()), 0);
    EXPECT_EQ(std::string(info_name), t.path("MSGINFO.CV"));
    // The increments carry across bytes: 0x01020304 becomes 0x01020305, and 0x00FF00FF becomes
    // 0x00FF0100.
    EXPECT_EQ(take_msg_number(), c.number) << c.what;
    EXPECT_EQ(read_file(t.path("MSGINFO.CV")), c.after) << c.what;
  }
}

TEST(Info, AShortReadKeepsTheBytesNotReadFromTheRecordBefore) {
  // The record in memory after taking 42 from 41, 7, 35 is 42, 7, 36.
  const std::string held = bytes_of(42, 7, 36);
  struct Case {
    const char* what;
    std::string cut_to;  // the file's content before the next number is taken
    uint32_t number;
    std::string after;
  } cases[] = {
      {"emptied", "", 43, bytes_of(43, 7, 37)},
      {"high only", bytes_of(50, 0, 0).substr(0, 4), 51, bytes_of(51, 7, 37)},
      {"cut inside low", bytes_of(60, 0x0908, 0).substr(0, 6), 61, bytes_of(61, 0x0908, 37)},
      {"whole", bytes_of(70, 3, 5), 71, bytes_of(71, 3, 6)},
  };
  for (const Case& c : cases) {
    TempDir t;
    write_file(t.path("MSGINFO.CV"), bytes_of(41, 7, 35));
    ASSERT_EQ(setup_info(t.dir().c_str()), 0);
    ASSERT_EQ(take_msg_number(), 42u) << c.what;
    ASSERT_EQ(read_file(t.path("MSGINFO.CV")), held) << c.what;
    // A file shorter than 12 bytes is read only in part, and the bytes not read keep the in-memory
    // values. In "cut inside low", the two bytes read give 0x0908, and the third value, not read,
    // goes from 36 to 37.
    write_file(t.path("MSGINFO.CV"), c.cut_to);
    EXPECT_EQ(take_msg_number(), c.number) << c.what;
    EXPECT_EQ(read_file(t.path("MSGINFO.CV")), c.after) << c.what;
  }
}

TEST(Info, CreateWritesTwelveZerosWithoutTruncating) {
  TempDir t;
  std::string p = t.path("MSGINFO.CV");
  ASSERT_EQ(create_info(p.c_str()), 0);
  // Creation writes 12 zero bytes without truncating, so a longer existing file keeps its tail.
  EXPECT_EQ(read_file(p), std::string(12, '\0'));
  write_file(p, bytes_of(5, 1, 5) + "tail");
  ASSERT_EQ(create_info(p.c_str()), 0);
  EXPECT_EQ(read_file(p), std::string(12, '\0') + "tail");
  FakeHost host;
  testing::internal::CaptureStdout();
  // A missing directory fails with 1, and the same message goes to stdout and to the host log.
  EXPECT_EQ(create_info(t.path("no/such/MSGINFO.CV").c_str()), 1);
  std::string msg = "Error on create of " + t.path("no/such/MSGINFO.CV") + " ";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), msg);
  EXPECT_EQ(host.lines.at(0), msg);
}

TEST(Info, TooLongDirectoryIsRefused) {
  std::string dir(85, 'd');
  // An 85-character directory is refused with 1, and info_name is left empty.
  EXPECT_EQ(setup_info((dir + "/").c_str()), 1);
  EXPECT_STREQ(info_name, "");
}

TEST(Info, HeldByAnotherProcessIsFatalAfterRetries) {
  FakeHost host;
  TempDir t;
  std::string p = t.path("MSGINFO.CV");
  write_file(p, bytes_of(41, 7, 35));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(p.c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    sleep(10);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(setup_info(t.dir().c_str()), 0);
  // While the child holds an exclusive lock, open_info ends the process with code 1 through the
  // host's logoff.
  EXPECT_EXIT(open_info(), testing::ExitedWithCode(1), "log_off called");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  // The failed open leaves the file's content unchanged.
  EXPECT_EQ(read_file(p), bytes_of(41, 7, 35));
}

TEST(Info, FailureReportTexts) {
  // The fatal report's texts, seen from a child process that runs it.
  TempDir t;
  // setup_info only builds the name, so the missing directory is accepted here and shows up only
  // at open_info.
  ASSERT_EQ(setup_info(t.path("missing-dir/").c_str()), 0);
  std::string out_file = t.path("out.txt");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)!freopen(out_file.c_str(), "w", stdout);
    open_info();
    _exit(7);  // not reached: the report is fatal
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string out = read_file(out_file);
  // The report starts with the errno and its text, then gives dmerror's location and text lines
  // for status 3.
  EXPECT_EQ(out.rfind("Open Info failed(2): No such file or directory", 0), 0u) << out;
  EXPECT_NE(out.find("(3)\n==>File not open.<=\n"), std::string::npos) << out;
}

}  // namespace
