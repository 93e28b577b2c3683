// The one stand-in host of the database layer (bfiles/host.h) for tests: it
// keeps the lines the layer logs and counts its log-off calls (each also says
// "log_off called" on standard error) instead of ending anything. It is installed while it lives
// and the default comes back after.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bfiles/host.h"

namespace support {

class FakeHost : public bfiles::Host {
 public:
  FakeHost();
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  void log(std::string_view line) override;
  void log_off() override;

  std::vector<std::string> lines;  // every logged line, in order
  int log_offs = 0;
};

}  // namespace support
