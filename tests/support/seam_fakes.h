// Stand-ins for the platform seams (files, clock, runner) that a test puts in
// place for its own lifetime: a disk that fills up at a chosen write, a fixed
// time of day, archivers that fail.
#pragma once

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/runner.h"

namespace support {

// The real file operations, except that every write from the nth on (counted
// from 1 over write, pwrite and the writes of streams made by stream()) fails
// with write_errno, and renames fail with rename_errno when that is set.
class FaultyFiles : public platform::Files {
 public:
  FaultyFiles();
  ~FaultyFiles() override;
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;

  int fail_from_write = 0;  // 0: writes never fail
  int write_errno = ENOSPC;
  int rename_errno = 0;  // 0: renames never fail

  int writes() const { return writes_; }  // writes tried so far
  int failed() const { return failed_; }  // of them failed
  bool renamed_failed() const { return rename_failed_; }

  ssize_t write(int fd, const void* data, std::size_t size) override;
  ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override;
  int rename_noreplace(const char* from, const char* to) override;
  std::FILE* stream(int fd, const char* mode) override;
  int descriptor(std::FILE* stream) override;

 private:
  bool next_write_fails();
  platform::Files* previous_;
  int writes_ = 0;
  int failed_ = 0;
  bool rename_failed_ = false;
  std::map<std::FILE*, int> descriptors_;
};

// A clock standing at when.
class FixedClock : public platform::Clock {
 public:
  explicit FixedClock(const dos::DateTime& when);
  ~FixedClock() override;
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
  dos::DateTime now() override { return when_; }

 private:
  dos::DateTime when_;
  platform::Clock* previous_;
};

// Runs nothing: records each command and answers status for it.
class FailingRunner : public platform::Runner {
 public:
  explicit FailingRunner(int status);
  ~FailingRunner() override;
  FailingRunner(const FailingRunner&) = delete;
  FailingRunner& operator=(const FailingRunner&) = delete;
  int run_command(const std::string& command,
                  const std::function<void(std::string_view)>& on_output) override;
  const std::vector<std::string>& commands() const { return commands_; }

 private:
  int status_;
  std::vector<std::string> commands_;
  platform::Runner* previous_;
};

}  // namespace support
