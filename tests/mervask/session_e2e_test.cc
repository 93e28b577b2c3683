// End to end: the real mervask binary in a fresh Corvane system made by
// cvtool init, checked by exit code, standard output and error, log and files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using support::file_exists;
using support::read_file;
using support::TempDir;
using support::write_file;

// code stays -1 unless run fills it from the child's status.
struct Result {
  int code = -1;
  std::string out, err;
};

// Runs program with args in cwd; env entries with a value are set, those
// without are removed. scratch is no longer needed: the support runner keeps its
// own capture files.
Result run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
           const std::map<std::string, std::optional<std::string>>& env, const std::string&) {
  // Each env entry is passed on as NAME=value, with an empty value for nullopt. argv begins with
  // the program path, and the last parameter is not used.
  support::RunOptions options;
  options.cwd = cwd;
  for (const auto& [name, value] : env) options.env.push_back(name + "=" + value.value_or(""));
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  support::RunResult done = support::run(argv, options);
  return Result{done.status, done.out, done.err};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The next search starts one past the last hit, so overlapping hits count: "aaa" holds "aa" twice.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

class MervaskSession : public ::testing::Test {
 protected:
  // Layout under the temp root: bbs is the Corvane system made by cvtool init, work a directory
  // without it, in, bad and out the mail directories, and the log file beside them. Setup fails
  // unless init created CVCONFIG.000.
  void SetUp() override {
    bbs_ = root_ / "bbs";
    work_ = root_ / "work";
    log_ = root_ / "mervask.log";
    std::filesystem::create_directories(work_);
    for (const char* d : {"in", "bad", "out"}) std::filesystem::create_directories(root_ / d);
    Result init = run(CORVANE_BIN_DIR "/cvtool", {"init", bbs_}, root_.path(), {}, root_.path());
    ASSERT_EQ(init.code, 0) << init.out << init.err;
    ASSERT_TRUE(file_exists(bbs_ + "/CVCONFIG.000"));
  }

  // The keyword section every run needs, LOGPATH first so later errors log.
  std::string base_cfg() const {
    return "LOGPATH " + log_ + "\n" + "NODE 2:250/10\n" + "MAILPATH " + root_ / "in" + "\n" +
           "BADECHO " + root_ / "bad" + "\n" + "OUTBOUND " + root_ / "out" + "\n" + "NETMAIL 1\n";
  }

  // mervask in dir (the system directory unless told), PATH and CORVANE
  // pointing nowhere useful unless given.
  Result mervask(const std::vector<std::string>& args, std::string dir = "",
                 std::map<std::string, std::optional<std::string>> env = {}) {
    if (dir.empty()) dir = bbs_;
    // try_emplace keeps any entry the caller gave. By default PATH names a directory that does not
    // exist and CORVANE is unset, so CVCONFIG.000 is found only in the run directory.
    env.try_emplace("PATH", root_ / "nowhere");
    env.try_emplace("CORVANE", std::nullopt);
    env.try_emplace("TERM", "dumb");
    return run(CORVANE_BIN_DIR "/mervask", args, dir, env, root_.path());
  }

  void write_cfg(const std::string& text, std::string dir = "") {
    // MERVASK.CFG goes into the system directory unless another one is given.
    write_file((dir.empty() ? bbs_ : dir) + "/MERVASK.CFG", text);
  }

  std::string log() const { return read_file(log_); }

  TempDir root_;
  std::string bbs_, work_, log_;
};

TEST_F(MervaskSession, NoArgumentPrintsUsageAndExits1) {
  write_cfg(base_cfg());
  // With no operation the usage text goes to stdout and the run exits 1 before any log is written.
  Result r = mervask({});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "Usage: MERVASK <operation> [switches]\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "       -R      rescan entire message base for out messages\n"));
  EXPECT_FALSE(file_exists(log_));
}

TEST_F(MervaskSession, CommandLines) {
  write_cfg(base_cfg());
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // tossing and TOSS both run a toss, SCAN takes -R, and -B alone runs a toss. -R before the
  // operation, -R with TOSS and -B with SCAN are usage errors.
  const std::vector<Case> cases = {
      {{"tossing"}, 0},    {{"TOSS"}, 0},       {{"SCAN", "-R"}, 0}, {{"-B"}, 0},
      {{"-R", "SCAN"}, 1}, {{"TOSS", "-R"}, 1}, {{"SCAN", "-B"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // The log is removed for each case, so the checks see one run only.
    std::filesystem::remove(log_);
    Result r = mervask(c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    if (c.code == 0) {
      EXPECT_TRUE(contains(log(), ", MERVASK\n")) << log();
      EXPECT_TRUE(contains(log(), "  Mervask session complete\n")) << log();
      // Every successful case other than SCAN, -B alone included, must log TOSS started.
      bool scan = c.args[0] == "SCAN";
      EXPECT_EQ(contains(log(), "  TOSS started\n"), !scan) << log();
      EXPECT_EQ(contains(log(), "  Scan started\n"), scan) << log();
    } else {
      EXPECT_TRUE(contains(r.out, "Usage: MERVASK")) << r.out;
      EXPECT_FALSE(file_exists(log_));
    }
  }
}

TEST_F(MervaskSession, MissingControlFileExits1WithoutLog) {
  // No MERVASK.CFG at all: exit 1 and no log, since LOGPATH was never read.
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(file_exists(log_));
}

TEST_F(MervaskSession, ControlFileErrorsAreLoggedWithTheirLine) {
  struct Case {
    std::string extra;     // appended to the base section
    std::string expected;  // the log entry "<message>:<line>,"
  };
  // Every extra text follows LOGPATH, so each error reaches the log. Passwords show as stars, and
  // a case fails if the word secret appears.
  const std::vector<Case> cases = {
      {"MAILBOX /x\n", "Invalid keyword:MAILBOX /x,"},
      {"UNPACK  ZIP unzip $ARCNAME\n", "Bad archive type:UNPACK  ZIP unzip $ARCNAME,"},
      {"LOGPATH other.log\n", "Attempt to define Log name twice:LOGPATH other.log,"},
      {"NETMAIL 0\n", "Missing Keyword: ,"},
      {"FORWARD-INFO\n2:250 ZIP\n", "Bad forward node rec:2:250 ZIP,"},
      {"FORWARD-INFO\n2:250/20\n", "Bad archive type:2:250/20,"},
      {"FORWARD-INFO\n2:250/20 ZIP PW\n", "Missing password:2:250/20 ZIP PW,"},
      {"FORWARD-INFO\n2:250/20 ZIP PW secret BT\n",
       "Missing Binkley packet type:2:250/20 ZIP PW ******** BT,"},
      {"FORWARD-INFO\n2:250/20 ZIP BT fast PW secret\n",
       "Invalid Binkley packet type:2:250/20 ZIP BT fast PW ********,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::filesystem::remove(log_);
    write_cfg(base_cfg() + c.extra);
    Result r = mervask({"TOSS"});
    EXPECT_EQ(r.code, 1);
    std::string text = log();
    EXPECT_TRUE(contains(text, "  Error reading config\n")) << text;
    EXPECT_TRUE(contains(text, "  " + c.expected + "\n")) << text;
    EXPECT_FALSE(contains(text, "secret"));
    EXPECT_FALSE(contains(text, "Mervask session complete"));
  }
}

TEST_F(MervaskSession, ForwardFileThatCannotBeCreated) {
  write_cfg(base_cfg() + "FORWARD-INFO\n2:250/20 ZIP\n");
  // A directory where the forward file belongs stops it from being created; the log text after the
  // colon is empty.
  std::filesystem::create_directory(bbs_ + "/MERVASK.FWD");
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(log(), "  Unable to open MERVASK.FWD: ,\n")) << log();
}

TEST_F(MervaskSession, ErrorAboveLogpathIsNotLogged) {
  // The bad keyword comes before LOGPATH, so the run stops before any log exists.
  write_cfg("MAILBOX /x\n" + base_cfg());
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(file_exists(log_));
}

TEST_F(MervaskSession, ForwardFileIsWrittenOwnerOnly) {
  // Lower-case arj is accepted. Two records of 133 bytes result, and the file mode must be exactly
  // 0600.
  write_cfg(base_cfg() + "FORWARD-INFO\n2:250/20 arj PW Secret BT crash\n0:0/0 NONE\n");
  Result r = mervask({"TOSS"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::string fwd = read_file(bbs_ + "/MERVASK.FWD");
  ASSERT_EQ(fwd.size(), 2 * 133u);
  const std::string first("\xFA\x00\x14\x00\x02\x00\x01\x00\x04Secret\x00", 16);
  // The first 16 bytes must equal the expected encoding of the 2:250/20 record, password included;
  // one byte of the 0:0/0 record is also checked.
  EXPECT_EQ(fwd.substr(0, 16), first);
  EXPECT_EQ(fwd[133 + 8], 7);
  struct stat st;
  ASSERT_EQ(::stat((bbs_ + "/MERVASK.FWD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MervaskSession, UnreadableMessageBaseIsAbnormalTermination) {
  write_cfg(base_cfg());
  // Without MSGHDR.CV the header open fails: exit 3, abnormal termination on stderr, the failing
  // path in the log and no completion line.
  std::filesystem::remove(bbs_ + "/MSGHDR.CV");
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(contains(r.err, "Abnormal program termination")) << r.err;
  EXPECT_TRUE(contains(log(), "Error on open header(" + bbs_ + "/MSGHDR.CV)")) << log();
  EXPECT_FALSE(contains(log(), "Mervask session complete"));
}

TEST_F(MervaskSession, ConfigurationFoundOnPathAndUnderCorvane) {
  write_cfg(base_cfg(), work_);
  std::filesystem::remove(log_);
  // The first run finds CVCONFIG.000 through the second PATH entry, then CORVANE is tried with and
  // without a trailing slash. The log is removed only once, so it collects all three completions.
  Result on_path = mervask({"TOSS"}, work_, {{"PATH", root_ / "nowhere" + ":" + bbs_}});
  EXPECT_EQ(on_path.code, 0) << on_path.out;
  for (const std::string& corvane : {bbs_, bbs_ + "/"}) {
    SCOPED_TRACE(corvane);
    Result r = mervask({"TOSS"}, work_, {{"CORVANE", corvane}});
    EXPECT_EQ(r.code, 0) << r.out;
  }
  EXPECT_EQ(count_of(log(), "  Mervask session complete\n"), 3) << log();
}

TEST_F(MervaskSession, ConfigurationNotFound) {
  write_cfg(base_cfg(), work_);
  // Exit 10 when CORVANE is unset and 1 when it names a directory without the file; the two texts
  // differ only in their last lines.
  Result unset = mervask({"TOSS"}, work_);
  EXPECT_EQ(unset.code, 10);
  EXPECT_EQ(unset.out,
            "\n\n ... ABORTING ...\n\nConfig file (CVCONFIG.000) NOT found:\n\tin current "
            "directory\n\ton DOS path\n\ncould NOT find 'CORVANE' environment variable \n\n");
  Result elsewhere = mervask({"TOSS"}, work_, {{"CORVANE", root_ / "in"}});
  EXPECT_EQ(elsewhere.code, 1);
  EXPECT_EQ(elsewhere.out,
            "\n\n ... ABORTING ...\n\nConfig file (CVCONFIG.000) NOT found:\n\tin current "
            "directory\n\ton DOS path\n\tor in directory specified by the 'CORVANE' "
            "environmental variable \n\n");
  EXPECT_FALSE(file_exists(log_));
}

TEST_F(MervaskSession, ConfigurationOfAnotherSizeIsRefused) {
  write_cfg(base_cfg());
  std::string record = read_file(bbs_ + "/CVCONFIG.000");
  // The record must be exactly 4428 bytes. One byte short or one byte extra is refused with a
  // message that has no newline.
  ASSERT_EQ(record.size(), 4428u);
  for (std::string bytes : {record.substr(0, 4427), record + '\0'}) {
    SCOPED_TRACE(bytes.size());
    write_file(bbs_ + "/CVCONFIG.000", bytes);
    Result r = mervask({"TOSS"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Configuration Record is not for this version of Corvane!");
  }
  EXPECT_FALSE(file_exists(log_));
}

TEST_F(MervaskSession, EmptyMessageBaseDirectoryIsAMissingKeyword) {
  write_cfg(base_cfg());
  // A zeroed record of the right size passes the size check yet is reported as a missing keyword.
  write_file(bbs_ + "/CVCONFIG.000", std::string(4428, '\0'));
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(log(), "  Missing Keyword: ,\n")) << log();
}

TEST_F(MervaskSession, ExistingLogGrowsWithANewSeparator) {
  write_cfg(base_cfg());
  ASSERT_EQ(mervask({"TOSS"}).code, 0);
  std::string first = log();
  ASSERT_EQ(mervask({"SCAN"}).code, 0);
  std::string both = log();
  // The second run leaves the first run's text unchanged and adds its own separator.
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_EQ(count_of(both, "\n----------  "), 2) << both;
  EXPECT_TRUE(contains(both.substr(first.size()), "\n----------  ")) << both;
}

TEST_F(MervaskSession, LogInAMissingDirectoryIsDroppedSilently) {
  std::string cfg = base_cfg();
  // Searching for the newline from position 0 gives the length of the first line, so only the
  // LOGPATH line is replaced. The run must still exit 0, and the directory is not created.
  cfg.replace(0, cfg.find('\n'), "LOGPATH " + root_ / "nodir/mervask.log");
  write_cfg(cfg);
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_FALSE(file_exists(root_ / "nodir"));
}

// Stores v little-endian as two bytes at offset at; only the low 16 bits are kept.
void put16(std::string& s, std::size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// One packed echomail message from 2:250/30 to 2:250/10 with the given PATH.
std::string echomail_message(const std::string& tag, const std::string& path = "250/30",
                             const std::string& date = "01 Jan 26  10:00:00") {
  // Seven 16-bit words in the FidoNet packed-message order: type 2, origin node, destination node,
  // origin net, destination net, then attribute and cost left zero. After them come date, to, from
  // and subject as NUL-ended strings.
  std::string m(14, '\0');
  put16(m, 0, 2);
  put16(m, 2, 30);
  put16(m, 4, 10);
  put16(m, 6, 250);
  put16(m, 8, 250);
  m += date + '\0' + "All" + '\0' + "Sysop" + '\0' + "Hello" + '\0';
  // Body lines end with a carriage return, the PATH kludge starts with byte 0x01, and a NUL ends
  // the body.
  m += "AREA:" + tag + "\rHello there\r--- test\r * Origin: test (2:250/30)\rSEEN-BY: 250/30\r" +
       "\x01PATH: " + path + "\r" + '\0';
  return m;
}

// A type 2 packet from 2:250/30 to 2:250/10 holding messages.
std::string packet_of(const std::string& messages) {
  // A 58-byte type 2 header with only the labelled words set and the rest zero; two zero bytes
  // after the messages end the packet.
  std::string p(58, '\0');
  put16(p, 0, 30);    // origin node
  put16(p, 2, 10);    // destination node
  put16(p, 4, 2026);  // year
  put16(p, 18, 2);    // packet type
  put16(p, 20, 250);  // origin net
  put16(p, 22, 250);  // destination net
  put16(p, 34, 2);    // origin zone
  put16(p, 36, 2);    // destination zone
  return p + messages + std::string(2, '\0');
}

// A type 2 packet from 2:250/30 to 2:250/10 with one echomail message.
std::string echomail_packet(const std::string& tag) {
  return packet_of(echomail_message(tag));
}

class MervaskEndOfSession : public MervaskSession {
 protected:
  void SetUp() override {
    MervaskSession::SetUp();
    // Adds area TEST linked to 2:250/20 and puts a packet with one TEST message into the system
    // directory.
    Result area = run(CORVANE_BIN_DIR "/cvtool",
                      {"area", "add", "TEST", "--links", "2:250/20", "--base", bbs_}, root_.path(),
                      {}, root_.path());
    ASSERT_EQ(area.code, 0) << area.out << area.err;
    write_file(bbs_ + "/1234ABCD.PKT", echomail_packet("TEST"));
  }
};

TEST_F(MervaskEndOfSession, RunsAfterTheSessionAndFinishesThePackets) {
  // The 0:0/0 record lets the closing step look up the forwarded packet's node; exactly one .PKT
  // must reach the outbound.
  write_cfg(base_cfg() + "FORWARD-INFO\n0:0/0 NONE\n");
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  std::string text = log();
  EXPECT_TRUE(contains(text, "  Mervask session complete\n")) << text;
  // The forwarded message left the run as a finished packet in the outbound.
  auto packets = std::count_if(std::filesystem::directory_iterator(root_ / "out"),
                               std::filesystem::directory_iterator(),
                               [](const auto& e) { return e.path().extension() == ".PKT"; });
  EXPECT_EQ(packets, 1) << text;
}

TEST_F(MervaskEndOfSession, ExitInsideItEndsWithTheNewCodeAndDoesNotRunItAgain) {
  // No MERVASK.FWD at all: closing the forwarded packet cannot look its node up.
  write_cfg(base_cfg());
  // Without MERVASK.FWD the closing step exits 1 after the completion line, and the failure is
  // logged once, so the closing step does not run a second time.
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  std::string text = log();
  auto complete = text.find("  Mervask session complete\n");
  auto unable = text.find("  Unable to load MERVASK.FWD\n");
  ASSERT_NE(complete, std::string::npos) << text;
  ASSERT_NE(unable, std::string::npos) << text;
  EXPECT_LT(complete, unable);
  EXPECT_EQ(count_of(text, "Unable to load MERVASK.FWD"), 1) << text;
}

// Batch runs (cron) speak only when something is wrong: an idle run prints
// nothing at all, and every run ends with its summary in the log.
TEST_F(MervaskSession, IdleRunIsSilentAndLogsAnEmptySummary) {
  // For both operations an idle run prints nothing on stdout or stderr and logs exactly one
  // all-zero summary.
  write_cfg(base_cfg() + "FORWARD-INFO\n0:0/0 NONE\n");
  for (const char* operation : {"TOSS", "SCAN"}) {
    SCOPED_TRACE(operation);
    std::filesystem::remove(log_);
    Result r = mervask({operation});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::string text = log();
    EXPECT_EQ(count_of(text, "  Summary: "), 1) << text;
    EXPECT_TRUE(contains(text,
                         "  Summary: 0 packets, 0 messages tossed, 0 stored, 0 forwarded "
                         "copies, 0 duplicates, 0 bad, 0 skipped, 0 bundles, 0 attach "
                         "messages, "))
        << text;
  }
}

TEST_F(MervaskSession, ControlFileThatCannotBeReadIsSaidOnStderr) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string err;
  };
  // remove_all is needed because one case leaves a directory where the file belongs.
  const std::string cfg = bbs_ + "/MERVASK.CFG";
  const std::vector<Case> cases = {
      {"missing", [] {}, "mervask: Unable to open MERVASK.CFG: No such file or directory\n"},
      {"a directory", [&] { std::filesystem::create_directory(cfg); },
       "mervask: Unable to open MERVASK.CFG: Is a directory\n"},
      {"damaged", [&] { write_file(cfg, std::string("\x89PNG\r\n\x1a\n\0\0", 10)); },
       "mervask: MERVASK.CFG:1: Invalid keyword: \x89PNG\n"},
      {"error above LOGPATH", [&] { write_cfg("MAILBOX /x\n" + base_cfg()); },
       "mervask: MERVASK.CFG:1: Invalid keyword: MAILBOX /x\n"},
      {"error below LOGPATH",
       [&] { write_cfg(base_cfg() + "FORWARD-INFO\n2:250/20 ZIP PW pw BT\n"); },
       "mervask: MERVASK.CFG:8: Missing Binkley packet type: 2:250/20 ZIP PW ******** BT\n"},
      {"required keyword missing", [&] { write_cfg("NODE 2:250/10\n"); },
       "mervask: MERVASK.CFG: Missing Keyword\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(cfg);
    c.make();
    Result r = mervask({"TOSS"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(MervaskSession, SystemConfigurationErrorsAreSaidOnStderrToo) {
  write_cfg(base_cfg(), work_);
  // The same missing CVCONFIG.000 as before gives the stdout banner plus one short stderr line,
  // with exit 10.
  Result r = mervask({"TOSS"}, work_);
  EXPECT_EQ(r.code, 10);
  EXPECT_TRUE(contains(r.out, "Config file (CVCONFIG.000) NOT found")) << r.out;
  EXPECT_EQ(r.err, "mervask: CVCONFIG.000 not found (current directory, PATH; CORVANE not set)\n");
}

TEST_F(MervaskSession, UnendedLastLineIsRead) {
  // A last line without a newline still yields one 133-byte record.
  write_cfg(base_cfg() + "FORWARD-INFO\n0:0/0 NONE");
  Result r = mervask({"TOSS"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(bbs_ + "/MERVASK.FWD").size(), 133u);
}

TEST_F(MervaskSession, InboundDirectoryThatCannotBeReadIsAnError) {
  // A plain file given as MAILPATH produces the Not a directory reason.
  write_file(root_ / "notadir", "x");
  struct Case {
    std::string mailpath, reason;
  };
  const std::vector<Case> cases = {
      {root_ / "missing", "No such file or directory"},
      {root_ / "notadir", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mailpath);
    std::filesystem::remove(log_);
    std::string cfg = base_cfg();
    // Replaces the MAILPATH line's text up to the newline before BADECHO.
    cfg.replace(cfg.find("MAILPATH "), cfg.find("\nBADECHO") - cfg.find("MAILPATH "),
                "MAILPATH " + c.mailpath);
    write_cfg(cfg + "FORWARD-INFO\n0:0/0 NONE\n");
    Result r = mervask({"TOSS"});
    EXPECT_EQ(r.code, 1);
    // The path is shown with a slash added, followed by the system reason. The line appears on
    // stderr and in the log, and the empty-inbound message must not appear.
    const std::string line = "Unable to read INBOUND directory " + c.mailpath + "/: " + c.reason;
    EXPECT_EQ(r.err, "mervask: " + line + "\n");
    EXPECT_TRUE(contains(log(), "  " + line + "\n")) << log();
    EXPECT_FALSE(contains(log(), "No Files in INBOUND directory")) << log();
  }
}

// Each run ends with one line of totals; here a packet of four messages: one
// stored and forwarded to one link, one duplicate, one for an unknown area and
// one with a date that cannot be read; the forwarded copy is zipped into one
// bundle and announced by one attach message.
TEST_F(MervaskEndOfSession, SummaryLineCountsTheRun) {
  // The second message differs from the first only by a PATH that also lists 250/10, the third
  // names an unknown area, and the fourth has an unreadable date.
  write_file(bbs_ + "/1234ABCD.PKT",
             packet_of(echomail_message("TEST") + echomail_message("TEST", "250/30 250/10") +
                       echomail_message("NOSUCH") +
                       echomail_message("TEST", "250/30", "not a date at all")));
  write_cfg(base_cfg() + "PACK ZIP zip -j -q $ARCNAME $FILENAME\nFORWARD-INFO\n0:0/0 ZIP\n");
  // A real PATH, so the zip command named in PACK can be found.
  Result r = mervask({"TOSS"}, "", {{"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::string text = log();
  const std::string expected =
      "  Summary: 1 packets, 4 messages tossed, 1 stored, 1 forwarded copies, 1 duplicates, "
      "1 bad, 1 skipped, 1 bundles, 1 attach messages, ";
  auto at = text.find(expected);
  ASSERT_NE(at, std::string::npos) << text;
  // The last line of the run, after the closing step's lines.
  std::string rest = text.substr(at + expected.size());
  // After the counts comes the elapsed time ending in " seconds" and a newline, nine characters,
  // with at least one character before it. The closing step's Created line must come before the
  // summary.
  EXPECT_TRUE(rest.size() >= 10 && rest.find(" seconds\n") == rest.size() - 9) << rest;
  EXPECT_LT(text.find("Created "), at) << text;
}

}  // namespace
