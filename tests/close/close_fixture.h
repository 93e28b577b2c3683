// What the unit tests of the closing step set up alike: the system 1:250/3 in
// a fresh directory, which is the working directory during the test, with
// out/ and net/; the configuration pointing there with ZIP and ARJ pack
// commands; MERVASK.FWD written from records; and working packets listed as
// the export leaves them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/fwd.h"
#include "mervask/packets.h"
#include "tests/close/close_fakes.h"
#include "tests/support/temp_dir.h"

namespace close_fixture {

inline bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l == text) return true;
  return false;
}

class CloseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(out_);
    std::filesystem::create_directories(net_);
    close_fakes::reset();
    mailcfg_rec& cfg = writable_config().mailcfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.own_zone = 1;
    cfg.own_net = 250;
    cfg.own_node = 3;
    std::snprintf(cfg.outbound_path, sizeof cfg.outbound_path, "%s", out_.c_str());
    std::snprintf(cfg.fdnet_path, sizeof cfg.fdnet_path, "%s", net_.c_str());
    std::snprintf(cfg.pack_cmd[ARC_ZIP], 80, " zip -jmq $ARCNAME $FILENAME");
    std::snprintf(cfg.pack_cmd[ARC_ARJ], 80, " arj m -e -y $ARCNAME $FILENAME");
    out_packets() = outbound_packets{};
  }
  void TearDown() override {
    out_packets() = outbound_packets{};  // closes what is still open
  }

  void write_fwd(const std::vector<forward_record>& recs) {
    std::string bytes;
    for (const auto& r : recs) {
      unsigned char b[kForwardRecordSize];
      encode_forward_record(r, b);
      bytes.append(reinterpret_cast<char*>(b), sizeof b);
    }
    support::write_file(root_ + "/MERVASK.FWD", bytes);
  }
  static forward_record fwd(int zone, int net, int node, int archiver) {
    forward_record r{};
    r.fwd_zone = static_cast<int16_t>(zone);
    r.fwd_net = static_cast<int16_t>(net);
    r.fwd_node = static_cast<int16_t>(node);
    r.archiver = static_cast<uint8_t>(archiver);
    return r;
  }

  // Opens a working packet in the outbound directory, as the export does, and
  // appends it to the run's list.
  void add_packet(const std::string& working, int net, int node, const std::string& body) {
    packet_status& rec = out_packets().packets.emplace_back();
    rec.stream.reset(std::fopen((out_ + working).c_str(), "w+b"));
    ASSERT_NE(rec.stream, nullptr);
    std::fwrite(body.data(), 1, body.size(), rec.stream.get());
    std::snprintf(rec.name, sizeof rec.name, "%s", working.c_str());
    rec.zone = 1;
    rec.net = static_cast<int16_t>(net);
    rec.node = static_cast<int16_t>(node);
  }

  support::TempDir tmp_;
  support::ChangeDir cd_{tmp_.path()};
  std::string root_ = tmp_.path();
  std::string out_ = root_ + "/out/";
  std::string net_ = root_ + "/net/";
};

}  // namespace close_fixture
