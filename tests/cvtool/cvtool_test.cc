// cvtool init and cvtool area, run as the binary.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/cvtool/run.h"

namespace {

// Runs init on an empty temp directory and pins three things: the console message, the exact bytes
// of the seeded configuration and info files, and each seeded file read back through dump. This
// way both the writer and the dump reader are covered.
TEST(CvtoolInit, CreatesTheSeededSystem) {
  TempDir t;
  run_result r = cvtool(t.dir(), {"init", "base"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // The trailing slash is part of the base path. It is both printed in the message and written
  // into the configuration.
  const std::string base = t.path("base/");
  EXPECT_EQ(r.out,
            "\xFE Local Messages Loaded in Area  1\nCorvane system created in " + base + "\n");

  std::string cfg = read_file(base + "CVCONFIG.000");
  // The size is checked first, so a file of the wrong length fails with one short message instead
  // of a byte-by-byte diff of thousands of bytes.
  ASSERT_EQ(cfg.size(), 4428u);
  std::string expected(4428, '\0');
  // The expected configuration is all zero bytes except the base path copied in at offset 318. For
  // example, a 20-character base fills bytes 318 through 337.
  expected.replace(318, base.size(), base);
  EXPECT_EQ(cfg, expected);
  // A freshly made info record is twelve zero bytes, which the dump case below shows as high, low
  // and total all zero.
  EXPECT_EQ(read_file(base + "MSGINFO.CV"), std::string(12, '\0'));

  struct Case {
    const char* file;
    std::string out;
  } cases[] = {
      {"AREAINFO.CV",
       "{\"area_number\":1,\"area_name\":\"Local Messages\",\"echo_tag\":\"     \","
       "\"forward_only\":0,\"links\":[],\"area_text\":\" \",\"area_flags\":8,\"first_msg\":0,"
       "\"last_msg\":0,\"msg_count\":0,\"high_water\":0}\n"},
      {"MSGHDR.CV", ""},
      {"MSGTXT.CV", ""},
      {"MSGINFO.CV", "{\"high_msg_number\":0,\"low_msg_number\":0,\"msg_total\":0}\n"},
      {"CVCONFIG.000", "{\"msgbase_path\":\"" + base + "\"}\n"},
  };
  // Each seeded file is dumped by its path relative to the temp dir. The empty header and text
  // files give no lines at all; every other file gives one JSON line ending in a newline.
  for (const Case& c : cases) {
    run_result d = cvtool(t.dir(), {"dump", "base/" + std::string(c.file)});
    EXPECT_EQ(d.rc, 0) << c.file << ": " << d.err;
    EXPECT_EQ(d.out, c.out) << c.file;
  }
}

// Adds a KEEP area as a marker, so the test can tell whether a second init wiped the system.
// Without --force the marker survives and the error names the flag; with --force the marker is
// gone.
TEST(CvtoolInit, RefusesAnExistingSystemUnlessForced) {
  TempDir t;
  ASSERT_EQ(cvtool(t.dir(), {"init", "base"}).rc, 0);
  ASSERT_EQ(cvtool(t.dir(), {"area", "add", "KEEP", "--base", "base"}).rc, 0);
  run_result again = cvtool(t.dir(), {"init", "base"});
  EXPECT_EQ(again.rc, 1);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  EXPECT_NE(cvtool(t.dir(), {"area", "list", "--base", "base"}).out.find("KEEP"),
            std::string::npos);
  ASSERT_EQ(cvtool(t.dir(), {"init", "base", "--force"}).rc, 0);
  EXPECT_EQ(cvtool(t.dir(), {"area", "list", "--base", "base"}).out.find("KEEP"),
            std::string::npos);
}

TEST(CvtoolInit, RefusesADirectoryTooLongForTheConfiguration) {
  TempDir t;
  // Room for exactly 79 characters with the final "/" is accepted, 80 is not.
  std::string fits(79 - t.dir().size() - 1, 'a');
  // One character over the limit. With a 40-character temp dir, fits has 38 characters and
  // too_long has 39.
  std::string too_long = fits + "b";
  EXPECT_EQ(cvtool(t.dir(), {"init", fits}).rc, 0);
  run_result r = cvtool(t.dir(), {"init", too_long});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("at most 79"), std::string::npos) << r.err;
  struct stat st;
  // A refused init leaves no configuration file under the too-long directory.
  EXPECT_NE(stat(t.path(too_long + "/CVCONFIG.000").c_str(), &st), 0);
}

// Each test starts from a freshly initialised system in base. Area 1, Local Messages, therefore
// already exists, and the first added area gets number 2.
class CvtoolArea : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(cvtool(t_.dir(), {"init", "base"}).rc, 0); }
  // Takes args by value, so the verb can be put in front and "--base base" at the end without
  // changing the caller's list.
  run_result area(std::vector<std::string> args) {
    args.insert(args.begin(), "area");
    args.push_back("--base");
    args.push_back("base");
    return cvtool(t_.dir(), args);
  }
  TempDir t_;
};

TEST_F(CvtoolArea, AddLinksListRoundTrip) {
  run_result r =
      area({"add", "FIDO.SYSOP", "--name", "Fido Sysops", "--links", "2:5020/1,2:5020/22"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "area 2 added: FIDO.SYSOP\n");
  // The second area gets no --name, so the dump below shows its tag used as the name; with
  // --passthru it is dumped as forward_only 1.
  ASSERT_EQ(area({"add", "LOCAL.PASS", "--passthru", "--local"}).rc, 0);

  run_result list = area({"list"});
  ASSERT_EQ(list.rc, 0) << list.err;
  std::vector<std::string> lines;
  // Splits the listing at each newline. A final piece without a newline would be dropped, so every
  // listed area must end its line.
  for (size_t s = 0, e; (e = list.out.find('\n', s)) != std::string::npos; s = e + 1) {
    lines.push_back(list.out.substr(s, e - s));
  }
  // One line per area: area 1 from init, then the two added areas. Each index is the area number
  // minus one.
  ASSERT_EQ(lines.size(), 3u) << list.out;
  // The area number is right-aligned in a five-character field, followed by two spaces.
  EXPECT_EQ(lines[1].substr(0, 7), "    2  ");
  EXPECT_NE(lines[1].find("FIDO.SYSOP"), std::string::npos);
  EXPECT_NE(lines[1].find("Fido Sysops"), std::string::npos);
  EXPECT_NE(lines[1].find("2:5020/1 2:5020/22"), std::string::npos);
  EXPECT_NE(lines[2].find("local echomail passthru"), std::string::npos);

  // links replaces the whole list rather than adding to it: the two links given at add are gone.
  // The comma-separated argument counts as two addresses, giving three links in all.
  run_result links = area({"links", "FIDO.SYSOP", "1:2/3", "4:5/6,7:8/9"});
  ASSERT_EQ(links.rc, 0) << links.err;
  EXPECT_EQ(links.out, "area 2 (FIDO.SYSOP): 3 links\n");

  run_result dump = cvtool(t_.dir(), {"dump", "base/AREAINFO.CV"});
  // Besides the new links, the area added with --name has an empty area_text, unlike the single
  // space of the seeded area.
  EXPECT_NE(dump.out.find("{\"area_number\":2,\"area_name\":\"Fido Sysops\",\"echo_tag\":"
                          "\"FIDO.SYSOP\",\"forward_only\":0,\"links\":[\"1:2/3\",\"4:5/6\","
                          "\"7:8/9\"],\"area_text\":\"\",\"area_flags\":32,"),
            std::string::npos)
      << dump.out;
  EXPECT_NE(dump.out.find("\"area_number\":3,\"area_name\":\"LOCAL.PASS\",\"echo_tag\":"
                          "\"LOCAL.PASS\",\"forward_only\":1,\"links\":[],\"area_text\":\"\","
                          "\"area_flags\":40"),
            std::string::npos)
      << dump.out;

  ASSERT_EQ(area({"links", "FIDO.SYSOP"}).rc, 0);  // no links at all
  EXPECT_NE(cvtool(t_.dir(), {"dump", "base/AREAINFO.CV"})
                .out.find("\"FIDO.SYSOP\",\"forward_only\":0,\"links\":[]"),
            std::string::npos);
}

// Each refusal must exit 1 and print a single line naming the problem. The final listing shows
// that no refused command changed the areas.
TEST_F(CvtoolArea, RefusalsNameWhatIsWrong) {
  ASSERT_EQ(area({"add", "SYSOP", "--name", "Sysops"}).rc, 0);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"add", "SYSOP"}, "tag SYSOP is already taken by area 2"},
      {{"add", "NEWTAG", "--name", "Sysops"}, "name 'Sysops' is already taken by area 2"},
      {{"add", "Local Messages"}, "name 'Local Messages' is already taken by area 1"},
      {{"add", std::string(30, 'T')}, "longer than 29 characters"},
      {{"add", "X", "--links", "2:5020"}, "'2:5020' is not an address"},
      {{"add", "X", "--links", "0:1/2"}, "'0:1/2' is not an address"},
      {{"add", "X", "--links", "2:1/70000"}, "'2:1/70000' is not an address"},
      {{"links", "NOPE", "1:2/3"}, "no area with tag NOPE"},
      {{"links", "sysop", "1:2/3"}, "no area with tag sysop"},
      {{"del", "NOPE"}, "no area with tag NOPE"},
      {{"frob"}, "unknown verb 'frob'"},
  };
  for (const Case& c : cases) {
    run_result r = area(c.args);
    EXPECT_EQ(r.rc, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline being the last character means the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  run_result list = area({"list"});
  // Two lines: the seeded area and SYSOP. None of the refused adds slipped in.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 2);
}

// Deleting the highest area frees its number, so C reuses 3 after B is gone. Deleting B a second
// time fails because the tag no longer exists.
TEST_F(CvtoolArea, DeleteAndNumbering) {
  ASSERT_EQ(area({"add", "A"}).rc, 0);
  ASSERT_EQ(area({"add", "B"}).rc, 0);
  run_result del = area({"del", "B"});
  ASSERT_EQ(del.rc, 0) << del.err;
  EXPECT_EQ(del.out, "area 3 deleted: B\n");
  EXPECT_EQ(area({"add", "C"}).out, "area 3 added: C\n");
  EXPECT_EQ(area({"del", "B"}).rc, 1);
}

// Without --base, the tool finds the message base by locating CVCONFIG.000 through the working
// directory, PATH or CORVANE. Each case leaves only one of these routes open; with none open, the
// error must name the file.
TEST_F(CvtoolArea, MessageBaseFoundThroughTheConfiguration) {
  ASSERT_EQ(cvtool(t_.dir(), {"area", "add", "VIA.BASE", "--base", "base"}).rc, 0);
  struct Case {
    const char* what;
    std::string cwd;
    std::vector<std::string> env;
    int rc;
  } cases[] = {
      {"current directory", t_.path("base"), {"CORVANE="}, 0},
      {"PATH", t_.dir(), {"PATH=/usr/bin:" + t_.path("base"), "CORVANE="}, 0},
      {"CORVANE", t_.dir(), {"PATH=/usr/bin", "CORVANE=" + t_.path("base")}, 0},
      {"nowhere", t_.dir(), {"PATH=/usr/bin", "CORVANE="}, 1},
  };
  for (const Case& c : cases) {
    // An env entry with an empty value removes that variable. "CORVANE=" therefore keeps an outer
    // setting from helping a case.
    run_result r = cvtool(c.cwd, {"area", "list"}, c.env);
    EXPECT_EQ(r.rc, c.rc) << c.what << ": " << r.err;
    if (c.rc == 0) {
      EXPECT_NE(r.out.find("VIA.BASE"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(r.err.find("CVCONFIG.000"), std::string::npos) << r.err;
    }
  }
  // A configuration record of the wrong size is refused by name.
  write_file(t_.path("base/CVCONFIG.000"), std::string(4427, '\0'));
  // The size check is exact: one byte short is refused, and the message names the file and its
  // size.
  run_result r = cvtool(t_.path("base"), {"area", "list"}, {"CORVANE="});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("CVCONFIG.000: 4427 bytes"), std::string::npos) << r.err;
}

}  // namespace
