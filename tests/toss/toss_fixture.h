// Inbound packets built byte by byte for the tosser's end-to-end tests, on
// the mail system of tests/support.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/mail_system.h"

namespace tosstest {

using support::kOwnNet;
using support::kOwnNode;
using support::kOwnZone;
using support::parse_json_lines;
using support::Record;
using support::System;
using RunResult = support::ShellResult;

inline RunResult run(const std::string& command) {
  return support::shell(command);
}

struct Message {
  std::string area;  // "" for netmail
  std::string body = "Hello\rWorld\r";
  std::string seenby = "SEEN-BY: 250/1\r";  // "" for none
  std::string path = "\x01PATH: 250/1\r";   // "" for none
  std::string date = "05 Mar 26  08:09:10";
  std::string to = "Sysop", from = "Joe User", subject = "Hi";
  uint16_t attr = 0;
  uint16_t orig_net = 250, orig_node = 1;

  std::string text() const;  // "AREA:<area>\r" + body + seenby + path
};

// The bytes of a packet from orig_net/orig_node to us with these messages.
std::vector<uint8_t> packet_bytes(const std::vector<Message>& messages,
                                  const std::string& password = "", uint16_t orig_net = 250,
                                  uint16_t orig_node = 1);

}  // namespace tosstest
