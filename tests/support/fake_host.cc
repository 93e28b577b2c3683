#include "tests/support/fake_host.h"

#include <cstdio>

namespace support {

FakeHost::FakeHost() {
  bfiles::set_host(this);
}

FakeHost::~FakeHost() {
  bfiles::set_host(nullptr);
}

void FakeHost::log(std::string_view line) {
  lines.emplace_back(line);
}

void FakeHost::log_off() {
  ++log_offs;
  // Death tests see the call here.
  std::fputs("log_off called\n", stderr);
}

}  // namespace support
