/*
 * Checks base::write_all and base::read_full over a real pipe: write_all reports success as a
 * bool, read_full returns how many bytes it got and stops early only at end of file, and a bad
 * descriptor gives false with errno EBADF, or a count of zero.
 */
#include "base/fdio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Owns both ends of a pipe and closes whichever are still open when destroyed; a closed end is set
// to -1 so it is not closed twice.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void close_end(int i) {
    ::close(fd[i]);
    fd[i] = -1;
  }
};

TEST(FdIo, WritesAllAndReadsFull) {
  Pipe p;
  const std::string text(1000, 'q');
  ASSERT_TRUE(base::write_all(p.fd[1], text.data(), text.size()));
  p.close_end(1);
  std::vector<char> buf(1000);
  EXPECT_EQ(base::read_full(p.fd[0], buf.data(), buf.size()), 1000u);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), text);
}

TEST(FdIo, ReadFullStopsAtEnd) {
  Pipe p;
  ASSERT_TRUE(base::write_all(p.fd[1], "abc", 3));
  // Closing the write end is what lets the ten-byte read stop at the three bytes written; with it
  // open the read would wait for more.
  p.close_end(1);
  char buf[10];
  EXPECT_EQ(base::read_full(p.fd[0], buf, sizeof buf), 3u);
  // Once end of file is reached, a further read returns zero rather than failing.
  EXPECT_EQ(base::read_full(p.fd[0], buf, sizeof buf), 0u);
}

TEST(FdIo, ErrorsAreReported) {
  char buf[4];
  EXPECT_FALSE(base::write_all(-1, "abc", 3));
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(base::read_full(-1, buf, sizeof buf), 0u);
  EXPECT_TRUE(base::write_all(-1, "", 0));  // nothing to write is no error
}

}  // namespace
