// ark and test_arj on archives made here by the real archivers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mervask/w_arc.h"
#include "platform/dos/dos.h"
#include "tests/fidonet/fake_host.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Archiver {
  const char* type;     // what ark must answer
  const char* tool;     // program that must be installed
  const char* package;  // the Debian package whose tool can make the archive
  const char* command;  // makes "bundle" from "0a1b2c3d.pkt" in the current directory
  int is_arj;           // what test_arj must answer
};

const Archiver kArchivers[] = {
    {"ZIP", "zip", "zip", "zip -q bundle 0a1b2c3d.pkt && mv bundle.zip bundle", 0},
    {"ARJ", "arj", "arj", "arj a -y bundle.arj 0a1b2c3d.pkt >/dev/null && mv bundle.arj bundle", 1},
    {"ARC", "arc", "arc", "arc a bundle.arc 0a1b2c3d.pkt >/dev/null && mv bundle.arc bundle", 0},
    // lhasa, which the "lha" alternative usually names, only extracts; jlha archives.
    {"LZH", "jlha", "jlha-utils",
     "jlha a bundle.lzh 0a1b2c3d.pkt >/dev/null && mv bundle.lzh bundle", 0},
};

class RealArchiverTest : public ::testing::TestWithParam<Archiver> {};

TEST_P(RealArchiverTest, RecognisesArchive) {
  const Archiver& a = GetParam();
  // scripts/install-deps installs every archiver; a missing one is a broken machine, not a
  // reason to pass quietly.
  ASSERT_TRUE(dos::search_path(a.tool))
      << a.tool << " is not installed (Debian package " << a.package << ", scripts/install-deps)";
  support::TempDir scratch;  // removed however the test ends
  const std::string& dir = scratch.path();
  {
    std::ofstream pkt(dir + "/0a1b2c3d.pkt", std::ios::binary);
    for (int i = 0; i < 200; ++i) pkt << "SEEN-BY: 250/1 5 300/2 message " << i << "\r";
  }
  const std::string cmd = "cd " + dos::shell_quote(dir) + " && " + a.command;
  ASSERT_EQ(std::system(cmd.c_str()), 0)
      << a.tool << " on this machine cannot make an archive (needs Debian package " << a.package
      << "): " << cmd;
  const std::string bundle = dir + "/bundle";
  ASSERT_TRUE(fs::exists(bundle));

  fake::reset();
  std::string type;
  EXPECT_EQ(ark(bundle.c_str(), type), 0);
  EXPECT_EQ(type, a.type);
  EXPECT_EQ(test_arj(bundle.c_str()), a.is_arj);
  EXPECT_TRUE(fake::log_lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Debian, RealArchiverTest, ::testing::ValuesIn(kArchivers),
                         [](const auto& p) { return std::string(p.param.tool); });

}  // namespace
