/*
 * Tests of reading the mervask control file: a keyword section applied line by line into a
 * keyword_state until FORWARD-INFO, then forward-node lines turned into fixed forward records. The
 * parts are checked one at a time (line splitting, keyword effects and errors, required settings,
 * forward lines, archive codes, slash appending). Then get_cntl_file runs as a whole in a
 * temporary directory with a binary configuration record, writing MERVASK.FWD and recording
 * message-base calls through the fakes. Errors come back as a cntl_error holding the message and
 * the offending line.
 */
#include "mervask/cntl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "mervask/fwd.h"
#include "tests/mervask/fakes.h"
#include "tests/support/temp_dir.h"

namespace {

using support::ChangeDir;
using support::TempDir;

// Runs the keyword section over lines; returns the error text
// ("<message>|<line>") of the first failing line, or "".
std::string run_keywords(const std::vector<std::string>& lines, keyword_state& st) {
  // One error slot serves all lines; the loop stops at the first line that fills it, so later
  // lines are never applied.
  std::optional<cntl_error> error;
  for (const auto& line : lines) {
    apply_keyword_line(line, st, error);
    if (error) return error->message + "|" + error->line;
  }
  return "";
}

// check is null for cases that end in an error, as the state is then not inspected.
struct KeywordCase {
  const char* name;
  std::vector<std::string> lines;
  std::string error;
  std::function<void(const keyword_state&)> check;
};

TEST(ControlFile, KeywordSectionTable) {
  // The value is everything after the first blank, kept in its case, so a second blank becomes
  // part of it; directory keywords get a slash appended unless one already ends the value.
  const std::vector<KeywordCase> cases = {
      {"lower-case keyword, value keeps its case",
       {"mailpath /var/Mail/In"},
       "",
       [](const keyword_state& st) { EXPECT_STREQ(st.mailcfg.mail_path, "/var/Mail/In/"); }},
      {"directory already ending in /",
       {"OUTBOUND /out/"},
       "",
       [](const keyword_state& st) { EXPECT_STREQ(st.mailcfg.outbound_path, "/out/"); }},
      {"two blanks: the value starts with a blank",
       {"MAILPATH  /in"},
       "",
       [](const keyword_state& st) { EXPECT_STREQ(st.mailcfg.mail_path, " /in/"); }},
      {"leading blanks before the keyword",
       {"   BADECHO /bad"},
       "",
       [](const keyword_state& st) { EXPECT_STREQ(st.mailcfg.badecho_path, "/bad/"); }},
      {"every directory keyword",
       {"SYSTEMPATH /sys", "FDNETDIR /net", "BADECHO /bad", "OUTBOUND /out"},
       "",
       [](const keyword_state& st) {
         EXPECT_STREQ(st.mailcfg.system_path, "/sys/");
         EXPECT_STREQ(st.mailcfg.fdnet_path, "/net/");
         EXPECT_STREQ(st.mailcfg.badecho_path, "/bad/");
         EXPECT_STREQ(st.mailcfg.outbound_path, "/out/");
       }},
      {"a tab is not a separator", {"MAILPATH\t/in"}, "Invalid keyword|MAILPATH\t/in", nullptr},
      {"unknown keyword", {"MAILBOX /in"}, "Invalid keyword|MAILBOX /in", nullptr},
      {"UNPACK template is what follows the three letters",
       {"UNPACK ZIP unzip -o $ARCNAME"},
       "",
       [](const keyword_state& st) {
         // The first three letters of the value name the archive type, and the template starts
         // right after them, blank included.
         EXPECT_STREQ(st.mailcfg.unpack_cmd[ARC_ZIP], " unzip -o $ARCNAME");
       }},
      {"UNPACK with two blanks before the name",
       {"UNPACK  ZIP unzip"},
       "Bad archive type|UNPACK  ZIP unzip",
       nullptr},
      {"UNPACK NONE is no archive type",
       {"UNPACK NONE x"},
       "Bad archive type|UNPACK NONE x",
       nullptr},
      {"UNPACK without a value", {"UNPACK"}, "Bad archive type|UNPACK", nullptr},
      {"second UNPACK of a type replaces the first",
       {"UNPACK ARJ one", "UNPACK arj two"},
       "",
       [](const keyword_state& st) { EXPECT_STREQ(st.mailcfg.unpack_cmd[ARC_ARJ], " two"); }},
      {"a longer name counts by its first three letters",
       {"PACK zipper -a", "PACK Arcmail x"},
       "",
       [](const keyword_state& st) {
         // From zipper -a the letters zip pick ARC_ZIP and the template is per -a; from Arcmail x,
         // arc picks ARC_ARC and leaves mail x.
         EXPECT_STREQ(st.mailcfg.pack_cmd[ARC_ZIP], "per -a");
         EXPECT_STREQ(st.mailcfg.pack_cmd[ARC_ARC], "mail x");
       }},
      {"PACK for every type lands at its code",
       {"PACK ZIP 0", "PACK ZOO 1", "PACK PAK 2", "PACK ARC 3", "PACK ARJ 4", "PACK LHA 5",
        "PACK LZH 6"},
       "",
       [](const keyword_state& st) {
         // Each line's template, a blank and a digit, must land at the code equal to its digit, so
         // ZIP is 0 through LZH at 6.
         for (int code = 0; code < kArchiveCommands; ++code)
           EXPECT_EQ(std::string(st.mailcfg.pack_cmd[code]),
                     std::string(1, ' ') + std::to_string(code));
       }},
      {"NODE zone:net/node",
       {"NODE 2:250/10"},
       "",
       [](const keyword_state& st) {
         EXPECT_EQ(st.mailcfg.own_zone, 2);
         EXPECT_EQ(st.mailcfg.own_net, 250);
         EXPECT_EQ(st.mailcfg.own_node, 10);
       }},
      {"NODE zone:net only",
       {"NODE 2:250"},
       "",
       [](const keyword_state& st) {
         EXPECT_EQ(st.mailcfg.own_zone, 2);
         EXPECT_EQ(st.mailcfg.own_net, 250);
         // Without a /node part the node stays 0.
         EXPECT_EQ(st.mailcfg.own_node, 0);
       }},
      {"NODE that does not parse",
       {"NODE fido"},
       "",
       [](const keyword_state& st) { EXPECT_EQ(st.mailcfg.own_zone, 0); }},
      {"NETMAIL number",
       {"NETMAIL 12"},
       "",
       [](const keyword_state& st) { EXPECT_EQ(st.mailcfg.netmail_area, 12); }},
      {"NETMAIL out of the 16-bit range is not taken",
       {"NETMAIL 70000"},
       "",
       [](const keyword_state& st) { EXPECT_EQ(st.mailcfg.netmail_area, 0); }},
      {"mailer and area switches",
       {"FD", "CREATEAREAS"},
       "",
       [](const keyword_state& st) {
         // FD sets mailer_type 1; BINKLEY after it sets 0 again, so the last switch wins.
         EXPECT_EQ(st.mailer_type, 1);
         EXPECT_EQ(st.ok_to_create_areas, 1);
       }},
      {"BINKLEY after FD",
       {"FD", "BINKLEY"},
       "",
       [](const keyword_state& st) { EXPECT_EQ(st.mailer_type, 0); }},
      {"comments, blank and empty lines",
       {";NODE 1:1/1", "   ; NODE 1:1/1", "", "     "},
       "",
       [](const keyword_state& st) { EXPECT_EQ(st.mailcfg.own_zone, 0); }},
      {"LOGPATH once",
       {"LOGPATH /var/log/mervask.log"},
       "",
       [](const keyword_state& st) {
         // log_defined is set by the first LOGPATH; a second one is reported as an error on its
         // own line.
         EXPECT_STREQ(st.mailcfg.log_path, "/var/log/mervask.log");
         EXPECT_TRUE(st.log_defined);
       }},
      {"LOGPATH twice",
       {"LOGPATH a.log", "LOGPATH b.log"},
       "Attempt to define Log name twice|LOGPATH b.log",
       nullptr},
      {"ROUTE lines are kept in order",
       {"ROUTE 2:250/30 2:999/*", "route 1:1/1 *"},
       "",
       [](const keyword_state& st) {
         // The first address is kept as via with point 0; the pattern may be a wildcard or a plain
         // asterisk, and routes stay in file order.
         ASSERT_EQ(st.netmail_routes.size(), 2u);
         EXPECT_EQ(st.netmail_routes[0].via, (net_address{2, 250, 30, 0}));
         EXPECT_EQ(st.netmail_routes[1].via, (net_address{1, 1, 1, 0}));
       }},
      {"ROUTE without a pattern", {"ROUTE 2:250/30"}, "Bad route|ROUTE 2:250/30", nullptr},
      {"DUPES and KEEPDUPES",
       {"DUPES 1000000", "KEEPDUPES"},
       "",
       [](const keyword_state& st) {
         // DUPES accepts counts up to 1000000, with 0 turning the checks off; 1000001 or a
         // non-number is an error.
         EXPECT_EQ(st.dupe_limit, 1000000u);
         EXPECT_EQ(st.keep_dupes, 1);
       }},
      {"DUPES 0 turns the checks off",
       {"DUPES 0"},
       "",
       [](const keyword_state& st) { EXPECT_EQ(st.dupe_limit, 0u); }},
      {"DUPES past the largest count", {"DUPES 1000001"}, "Bad DUPES count|DUPES 1000001", nullptr},
      {"DUPES without a number", {"DUPES many"}, "Bad DUPES count|DUPES many", nullptr},
      {"FORWARD-INFO ends the section",
       {"forward-info"},
       "",
       [](const keyword_state& st) { EXPECT_TRUE(st.forward_info); }},
      {"keyword at the end of its line has an empty value",
       {"MAILPATH"},
       "",
       [](const keyword_state& st) { EXPECT_STREQ(st.mailcfg.mail_path, "/"); }},
      {"directory cut to 78 characters before its /",
       {"OUTBOUND " + std::string(100, 'd')},
       "",
       [](const keyword_state& st) {
         // A 100-character directory is cut to 78 characters, and the slash makes 79.
         EXPECT_EQ(std::string(st.mailcfg.outbound_path), std::string(78, 'd') + "/");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyword_state st;
    // A fresh state per case, so settings from one case never reach another.
    EXPECT_EQ(run_keywords(c.lines, st), c.error);
    if (c.check) c.check(st);
  }
}

TEST(ControlFile, ApplyKeywordLineResults) {
  keyword_state st;
  std::optional<cntl_error> error;
  // The result tells the caller what kind of line it was: a comment is skipped, and LOGPATH and
  // FORWARD-INFO get their own results.
  EXPECT_EQ(apply_keyword_line("; note", st, error), keyword_result::skipped);
  EXPECT_EQ(apply_keyword_line("NODE 1:2/3", st, error), keyword_result::applied);
  EXPECT_EQ(apply_keyword_line("LOGPATH x.log", st, error), keyword_result::logpath);
  EXPECT_EQ(apply_keyword_line("FORWARD-INFO", st, error), keyword_result::forward_info);
  EXPECT_FALSE(error);
}

TEST(ControlFile, KeywordLineIsItsFirstWordAndWhatFollowsTheBlank) {
  const struct {
    const char* line;
    const char* keyword;
    const char* value;
  } cases[] = {
      {"NODE 2:250/10", "NODE", "2:250/10"},
      {"   NETMAIL  4", "NETMAIL", " 4"},
      {"FORWARD-INFO", "FORWARD-INFO", ""},
      {"BINKLEY ", "BINKLEY", ""},
      {"NODE\t2:250/10", "NODE\t2:250/10", ""},
      {"    ", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Leading blanks are skipped, the keyword runs to the first blank and the value is all after
    // that one blank; a tab is no separator, so a line with a tab is all keyword.
    const keyword_line k = split_keyword_line(c.line);
    EXPECT_EQ(k.keyword, c.keyword) << c.line;
    EXPECT_EQ(k.value, c.value) << c.line;
  }
}

// The commented example shipped in examples/ is a configuration mervask takes
// as it stands.
TEST(ControlFile, ShippedExampleReadsWithoutError) {
  // CORVANE_SOURCE_DIR gives the source tree, so the test reads the example file in place.
  std::string text = support::read_file(std::string(CORVANE_SOURCE_DIR) + "/examples/MERVASK.CFG");
  ASSERT_FALSE(text.empty());
  keyword_state st;
  // The message base path comes from the configuration record in a full run, so it is set here for
  // check_required to pass.
  std::strcpy(st.mailcfg.msgbase_path, "/srv/corvane/");
  std::optional<cntl_error> error;
  std::size_t pos = 0;
  std::string line;
  // The same pos carries on past FORWARD-INFO, so the second loop reads only the forward-node
  // section.
  while (!st.forward_info && next_cntl_line(text, pos, line)) {
    apply_keyword_line(line, st, error);
    ASSERT_FALSE(error) << error->message << ": " << error->line;
  }
  ASSERT_TRUE(st.forward_info);
  EXPECT_FALSE(check_required(st.mailcfg));
  EXPECT_EQ(st.mailcfg.own_zone, 2);
  EXPECT_STREQ(st.mailcfg.log_path, "/var/log/corvane/mervask.log");
  EXPECT_EQ(st.mailer_type, 1);
  int nodes = 0;
  forward_record rec;
  while (next_cntl_line(text, pos, line)) {
    if (parse_forward_line(line, rec, error) == forward_result::record) ++nodes;
    ASSERT_FALSE(error) << error->message << ": " << error->line;
  }
  // Only lines parsed as records count; comments and blank lines are skipped.
  EXPECT_EQ(nodes, 4);
}

TEST(ControlFile, LinesEndAtLineFeedsAndAnUnendedLastLineIsRead) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"NODE 1:2/3\r\nMAILPATH /in\n\nNETMAIL 4", {"NODE 1:2/3", "MAILPATH /in", "", "NETMAIL 4"}},
      {"NODE 1:2/3\nNETMAIL 4\n", {"NODE 1:2/3", "NETMAIL 4"}},
      {"NETMAIL 4\r", {"NETMAIL 4"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    std::string line;
    std::vector<std::string> lines;
    while (next_cntl_line(c.text, pos, line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(ControlFile, OverlongLineIsCutTo254Characters) {
  std::string text = std::string(300, 'x') + "\nNEXT\n";
  std::size_t pos = 0;
  std::string line;
  // The first 254 characters come back and the rest up to the line feed is dropped, so the next
  // call starts at NEXT.
  ASSERT_TRUE(next_cntl_line(text, pos, line));
  EXPECT_EQ(line.size(), 254u);
  ASSERT_TRUE(next_cntl_line(text, pos, line));
  EXPECT_EQ(line, "NEXT");
}

TEST(ControlFile, RequiredSettings) {
  // Builds a configuration that passes; each case below changes one field of a fresh copy.
  auto complete = [] {
    mailcfg_rec cfg{};
    cfg.own_zone = 2;
    cfg.netmail_area = 1;
    std::strcpy(cfg.mail_path, "/in/");
    std::strcpy(cfg.msgbase_path, "/mb/");
    std::strcpy(cfg.badecho_path, "/bad/");
    return cfg;
  };
  EXPECT_FALSE(check_required(complete()));
  struct Case {
    const char* name;
    std::function<void(mailcfg_rec&)> change;
    bool missing;
  };
  // A path that is only a slash counts as missing, but an empty MAILPATH passes, and zero net and
  // node are allowed.
  const std::vector<Case> cases = {
      {"zone 0", [](mailcfg_rec& c) { c.own_zone = 0; }, true},
      {"netmail 0", [](mailcfg_rec& c) { c.netmail_area = 0; }, true},
      {"mail path lone /", [](mailcfg_rec& c) { std::strcpy(c.mail_path, "/"); }, true},
      {"message base lone /", [](mailcfg_rec& c) { std::strcpy(c.msgbase_path, "/"); }, true},
      {"bad echo lone /", [](mailcfg_rec& c) { std::strcpy(c.badecho_path, "/"); }, true},
      {"absent MAILPATH passes", [](mailcfg_rec& c) { c.mail_path[0] = 0; }, false},
      {"net and node 0 pass", [](mailcfg_rec& c) { c.own_net = c.own_node = 0; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mailcfg_rec cfg = complete();
    c.change(cfg);
    auto error = check_required(cfg);
    ASSERT_EQ(error.has_value(), c.missing);
    if (error) {
      EXPECT_EQ(error->message, "Missing Keyword");
      // The error line is a single blank, not a line of the file.
      EXPECT_EQ(error->line, " ");
    }
  }
}

struct ForwardCase {
  std::string line;
  std::string error;  // "" for a record
  // Expected values, left zero where an error is expected.
  int zone, net, node, archiver, binkley;
  std::string password;
};

TEST(ControlFile, ForwardNodeLinesTable) {
  // PW takes the next word as password even when it is BT. BT takes the next word as packet type:
  // crash, hold or direct give 1, normal gives 0. A later PW or BT replaces an earlier one, and
  // unknown words are ignored. A word starting with none is ARC_NONE, while NON is rejected.
  const std::vector<ForwardCase> cases = {
      {"2:250/10 arj PW Secret BT crash", "", 2, 250, 10, ARC_ARJ, 1, "Secret"},
      {"2:250/10 ZIP PW BT", "", 2, 250, 10, ARC_ZIP, 0, "BT"},
      {"0:0/0 zip", "", 0, 0, 0, ARC_ZIP, 0, ""},
      {"1:2/3 NONE", "", 1, 2, 3, ARC_NONE, 0, ""},
      {"1:2/3 nonesuch", "", 1, 2, 3, ARC_NONE, 0, ""},
      {"1:2/3 LHA BT HOLD", "", 1, 2, 3, ARC_LHA, 1, ""},
      {"1:2/3 LZH BT direct", "", 1, 2, 3, ARC_LZH, 1, ""},
      {"1:2/3 ZOO BT CRASH BT Normal", "", 1, 2, 3, ARC_ZOO, 0, ""},
      {"1:2/3 PAK PW one PW two", "", 1, 2, 3, ARC_PAK, 0, "two"},
      {"1:2/3 ARC junk PW pw junk", "", 1, 2, 3, ARC_ARC, 0, "pw"},
      {"  1:2/3   ZIP   PW   x  ", "", 1, 2, 3, ARC_ZIP, 0, "x"},
      {"2:250/10", "Bad archive type", 0, 0, 0, 0, 0, ""},
      {"2:250/10 NON", "Bad archive type", 0, 0, 0, 0, 0, ""},
      {"2:250/10 RAR", "Bad archive type", 0, 0, 0, 0, 0, ""},
      {"2:250 ZIP", "Bad forward node rec", 0, 0, 0, 0, 0, ""},
      {"node ZIP", "Bad forward node rec", 0, 0, 0, 0, 0, ""},
      {"2:250/10 ZIP PW", "Missing password", 0, 0, 0, 0, 0, ""},
      {"2:250/10 ZIP BT", "Missing Binkley packet type", 0, 0, 0, 0, 0, ""},
      {"2:250/10 ZIP BT fast", "Invalid Binkley packet type", 0, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    forward_record rec;
    // Filled with 0x55 so the check below can show every byte past the password's NUL was cleared.
    std::memset(&rec, 0x55, sizeof rec);
    std::optional<cntl_error> error;
    forward_result result = parse_forward_line(c.line, rec, error);
    if (!c.error.empty()) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message, c.error);
      // Each error carries the whole input line as given.
      EXPECT_EQ(error->line, c.line);
      continue;
    }
    ASSERT_FALSE(error);
    ASSERT_EQ(result, forward_result::record);
    EXPECT_EQ(rec.fwd_zone, c.zone);
    EXPECT_EQ(rec.fwd_net, c.net);
    EXPECT_EQ(rec.fwd_node, c.node);
    EXPECT_EQ(rec.archiver, c.archiver);
    EXPECT_EQ(rec.binkley_type, c.binkley);
    EXPECT_EQ(std::string(rec.password), c.password);
    // Written from a cleared record: nothing after the password's NUL.
    for (std::size_t i = c.password.size(); i < sizeof rec.password; ++i)
      ASSERT_EQ(rec.password[i], 0) << i;
  }
}

TEST(ControlFile, ForwardSectionSkipsCommentsAndEmptyLines) {
  for (const char* line : {"", "   ", "; 1:2/3 ZIP", "  ;x"}) {
    forward_record rec{};
    std::optional<cntl_error> error;
    EXPECT_EQ(parse_forward_line(line, rec, error), forward_result::skipped) << line;
    EXPECT_FALSE(error);
  }
}

TEST(ControlFile, ArchiveCodes) {
  // Names match in any case; NONE is only taken when the second argument is true, and shorter
  // names such as NON or ZI are rejected.
  EXPECT_EQ(archive_code("zip", false), ARC_ZIP);
  EXPECT_EQ(archive_code("LzH", false), ARC_LZH);
  EXPECT_EQ(archive_code("NONE", false), -1);
  EXPECT_EQ(archive_code("NONE", true), ARC_NONE);
  EXPECT_EQ(archive_code("none", true), ARC_NONE);
  EXPECT_EQ(archive_code("NON", true), -1);
  EXPECT_EQ(archive_code("ZI", true), -1);
  EXPECT_EQ(archive_code("", true), -1);
}

TEST(ControlFile, Fixpath) {
  struct Case {
    std::string in, out;
  };
  // append_slash adds a slash unless the text ends in one; an empty text becomes a lone slash.
  for (const auto& c : std::vector<Case>{{"", "/"}, {"a", "a/"}, {"a/", "a/"}, {"/x/y", "/x/y/"}}) {
    char buf[80] = {};
    std::strcpy(buf, c.in.c_str());
    base::append_slash(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.out);
  }
  char full[4] = {'a', 'b', 'c', '\0'};  // no room for another character
  base::append_slash(full, sizeof full);
  EXPECT_STREQ(full, "abc");
}

// get_cntl_file as a whole, in a directory with a configuration record.
class GetCntlFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    // A 4428-byte all-zero record with the message base directory written at offset 318; the zeros
    // after it end the string.
    std::string cfg(4428, '\0');
    std::string mb = dir_.path() + "/mb";
    cfg.replace(318, mb.size(), mb);
    support::write_file(dir_ / "CVCONFIG.000", cfg);
  }
  TempDir dir_;
};

TEST_F(GetCntlFile, FillsMailcfgWritesForwardFileAndOpensMessageBase) {
  support::write_file(dir_ / "MERVASK.CFG",
                      "; Mervask\n"
                      "NODE 2:250/10\n"
                      "MAILPATH /in\n"
                      "BADECHO /bad\n"
                      "NETMAIL 3\n"
                      "FD\n"
                      "CREATEAREAS\n"
                      "LOGPATH mervask.log\n"
                      "FORWARD-INFO\n"
                      "2:250/20 ZIP PW secret\n"
                      "; a comment\n"
                      "\n"
                      "0:0/0 NONE\n"
                      "3:3/3 ARJ");  // no line end: read all the same
  // get_cntl_file reads MERVASK.CFG and CVCONFIG.000 from the current directory, hence the change
  // of directory for the test's lifetime.
  ChangeDir cd(dir_.path());
  get_cntl_file();
  EXPECT_EQ(config().mailcfg.own_zone, 2);
  // The message base path is read from the configuration record and gets a slash appended.
  EXPECT_EQ(std::string(config().mailcfg.msgbase_path), dir_.path() + "/mb/");
  EXPECT_STREQ(config().mailcfg.mail_path, "/in/");
  EXPECT_EQ(config().mailcfg.netmail_area, 3);
  EXPECT_EQ(config().mailer_type, 1);
  EXPECT_EQ(config().ok_to_create_areas, 1);
  EXPECT_TRUE(support::read_file("mervask.log").find(", MERVASK\n") != std::string::npos);

  std::string fwd = support::read_file("MERVASK.FWD");
  // Three records: the commented and empty lines add none, and the unended last line still counts.
  ASSERT_EQ(fwd.size(), 3 * kForwardRecordSize);
  // Byte 8 of a record holds the archiver code; ARJ is 4, as the PACK table's order shows.
  EXPECT_EQ(fwd[2 * kForwardRecordSize + 8], 4);  // the unended line's ARJ
  struct stat st;
  ASSERT_EQ(::stat("MERVASK.FWD", &st), 0);
  // The file is expected to be created with mode 0600, owner read and write only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto& calls = fakes::record().calls;
  std::string mb = dir_.path() + "/mb/";
  // The message base files are opened in this order, each under the slash-ended path, before
  // setup_info.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "open_header(" + mb + "MSGHDR.CV)", "open_text(" + mb + "MSGTXT.CV)",
                       "open_areas(" + mb + "AREAINFO.CV)", "setup_info(" + mb + ")"}));
  auto& messages = fakes::record().messages;
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "15|Reading Control File");
  EXPECT_EQ(messages[1], "15|Writing Log to mervask.log");
}

TEST_F(GetCntlFile, ExistingForwardFileIsTightenedToOwnerOnly) {
  support::write_file(dir_ / "MERVASK.CFG", "NODE 2:250/10\nNETMAIL 3\nFORWARD-INFO\n");
  support::write_file(dir_ / "MERVASK.FWD", std::string(133, 'x'));
  ::chmod((dir_ / "MERVASK.FWD").c_str(), 0644);
  ChangeDir cd(dir_.path());
  get_cntl_file();
  // Both the looser mode and the old contents are gone after the run.
  struct stat st;
  ASSERT_EQ(::stat("MERVASK.FWD", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);  // FORWARD-INFO with nothing after it
}

// A run with nothing to do should not rewrite the same records every time.
TEST_F(GetCntlFile, AForwardFileThatHoldsTheSameRecordsIsLeftAlone) {
  const std::string cfg = "NODE 2:250/10\nNETMAIL 3\nFORWARD-INFO\n2:250/20 ZIP\n";
  support::write_file(dir_ / "MERVASK.CFG", cfg);
  ChangeDir cd(dir_.path());
  get_cntl_file();
  const std::string first = support::read_file("MERVASK.FWD");
  ASSERT_EQ(first.size(), kForwardRecordSize);
  // An old modification time marks whether the next run writes the file again.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "MERVASK.FWD", old_times, 0), 0);
  struct stat st;

  get_cntl_file();
  ASSERT_EQ(::stat("MERVASK.FWD", &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(support::read_file("MERVASK.FWD"), first);

  // Other records, or a looser mode, are written again.
  support::write_file(dir_ / "MERVASK.CFG", cfg + "2:250/21 ARJ\n");
  get_cntl_file();
  EXPECT_EQ(support::read_file("MERVASK.FWD").size(), 2 * kForwardRecordSize);
  support::write_file(dir_ / "MERVASK.CFG", cfg);
  get_cntl_file();
  ASSERT_EQ(::utimensat(AT_FDCWD, "MERVASK.FWD", old_times, 0), 0);
  ASSERT_EQ(::chmod("MERVASK.FWD", 0644), 0);
  // Same records but mode 0644: the file is written again, which both restores 0600 and gives a
  // new time.
  get_cntl_file();
  ASSERT_EQ(::stat("MERVASK.FWD", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(st.st_mtime, 1000000000);
  EXPECT_EQ(support::read_file("MERVASK.FWD"), first);
}

TEST_F(GetCntlFile, WithoutForwardInfoAnOldForwardFileStays) {
  support::write_file(dir_ / "MERVASK.CFG", "NODE 2:250/10\nNETMAIL 3\n");
  support::write_file(dir_ / "MERVASK.FWD", std::string(133, 'x'));
  ChangeDir cd(dir_.path());
  get_cntl_file();
  // Without FORWARD-INFO the forward file is neither truncated nor rewritten.
  EXPECT_EQ(support::read_file("MERVASK.FWD"), std::string(133, 'x'));
}

TEST_F(GetCntlFile, ForwardInfoOnAnUnendedLastLineIsRead) {
  support::write_file(dir_ / "MERVASK.CFG", "NODE 2:250/10\nNETMAIL 3\nFORWARD-INFO");
  ChangeDir cd(dir_.path());
  get_cntl_file();
  ASSERT_TRUE(support::file_exists("MERVASK.FWD"));
  // An empty file still appears, since FORWARD-INFO was read though no records follow.
  EXPECT_EQ(support::read_file("MERVASK.FWD"), "");
}

using GetCntlFileDeathTest = GetCntlFile;

TEST_F(GetCntlFileDeathTest, HeaderThatWillNotOpenIsAbnormalTermination) {
  support::write_file(dir_ / "MERVASK.CFG", "NODE 2:250/10\nNETMAIL 3\n");
  ChangeDir cd(dir_.path());
  // A status of 12 at index 1 of the fake's open results is expected to end the process with code
  // 3 and the abnormal-termination text on standard error.
  fakes::record().open_status[1] = 12;
  EXPECT_EXIT(get_cntl_file(), ::testing::ExitedWithCode(3), "Abnormal program termination");
}

}  // namespace

namespace {

// Only a forward-node line with a PW value is a password; the warning about a
// readable MERVASK.CFG hangs on it.
TEST(ControlFile, HoldsLinkPasswordOnlyForAForwardLineWithPw) {
  // True only for a forward-section line, after FORWARD-INFO, whose PW has a value after it; PW in
  // the keyword section, a commented line or PW at the line end does not count, and the keywords
  // match in any case.
  const struct {
    const char* text;
    bool holds;
  } cases[] = {
      {"NODE 2:250/3\nFORWARD-INFO\n2:250/1 ZIP PW secret\n", true},
      {"NODE 2:250/3\nFORWARD-INFO\n2:250/1 zip pw secret", true},
      {"NODE 2:250/3\nFORWARD-INFO\n2:250/1 ZIP\n2:250/5 NONE BT HOLD\n", false},
      {"NODE 2:250/3\nFORWARD-INFO\n2:250/1 ZIP PW\n", false},
      {"NODE 2:250/3\nFORWARD-INFO\n; 2:250/1 ZIP PW secret\n", false},
      {"PACK ARJ arj m PW x\nFORWARD-INFO\n2:250/1 ZIP\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(holds_link_password(c.text), c.holds) << c.text;
}

}  // namespace
