// End to end: one run at a time per system, finished packets that a run could
// not hand over go out with the next one exactly once, an inbound file that
// cannot be unpacked is set aside without stopping the node, and the files that
// carry link passwords are owner-only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "platform/dos/dos.h"
#include "tests/toss/toss_fixture.h"

namespace tosstest {
namespace {

// Every path and subject spliced into a run() command line goes through dos::shell_quote, so the
// temporary directory reaches the shell as one word.
std::string q(const std::string& s) {
  return dos::shell_quote(s);
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The size check comes first so compare never gets a start before the string. For example,
// ends_with("0000FFF0.PKT", ".PKT") compares only the last four characters.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// command -v exits 0 only when the shell finds the tool. A missing tool fails the test with a hint
// on how to install it.
void require_tools(std::initializer_list<const char*> tools) {
  for (const char* t : tools) {
    ASSERT_EQ(run(std::string("command -v ") + t).status, 0)
        << t << " is missing: scripts/install-deps installs it";
  }
}

// Two links, both packed with ZIP. Only 250/30 has a password. The tests key what was sent by
// "250/20" and "250/30".
const char* const kZipLinks = "2:250/20 ZIP\n2:250/30 ZIP PW secret\n";
// zip -m moves the packet into the archive, so a packet is gone from out/ once it has been packed.
const char* const kZipMove = "PACK ZIP zip -j -m -q $ARCNAME $FILENAME\n";

// `mervask <op>` in the system's directory with extra environment, not waited for.
pid_t start_mervask(const System& sys, const char* op) {
  // The child exits 126 when it cannot set up and 127 when exec fails, as a shell would. The
  // parent returns at once, so the caller must reap the child with wait_status.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(sys.dir().c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout)) _exit(126);
    execl(CORVANE_BIN_DIR "/mervask", "mervask", op, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Uses the shell's convention: an exit code as it is, or 128 plus the signal. A run killed with
// SIGKILL (9) gives 137, as the killed-run test expects.
int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Subjects of every message sent, by destination "net/node": the packets
// inside every bundle of out/ and every loose out/*.PKT.
std::map<std::string, std::multiset<std::string>> sent(const System& sys) {
  std::map<std::string, std::multiset<std::string>> out;
  const std::string unpacked = sys.path("unpacked");
  // Cleared on every call so bundles unpacked by an earlier call are not counted twice.
  run("rm -rf " + q(unpacked) + " && mkdir " + q(unpacked));
  int n = 0;
  std::vector<std::string> packets;
  // A 12-character name with a dot at index 8, such as 0000FFF0.MO1, is taken as a bundle. Names
  // ending in .PKT are tested first, so loose packets never reach that branch.
  for (const std::string& name : sys.list("out")) {
    if (ends_with(name, ".PKT")) {
      packets.push_back(sys.path("out/" + name));
    } else if (name.size() == 12 && name[8] == '.') {
      // A bundle: each into its own directory, as packet names may repeat.
      const std::string into = unpacked + "/" + std::to_string(++n);
      RunResult r = run("mkdir " + q(into) + " && unzip -qq -o " + q(sys.path("out/" + name)) +
                        " -d " + q(into));
      EXPECT_EQ(r.status, 0) << name << ": " << r.output;
      for (const auto& f : dos::find_files(into, "*.PKT")) packets.push_back(into + "/" + f.name);
    }
  }
  // Subjects go into a multiset per destination, so a message sent twice is counted twice and
  // shows up when the tests compare it with the expected set.
  for (const std::string& path : packets) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    pkt_contents c = parse_packet(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(c.status, pkt_parse_status::ok) << path;
    // The key leaves out the zone: a packet for 2:250/20 lands under "250/20".
    auto& subjects =
        out[std::to_string(c.header.dest_net) + "/" + std::to_string(c.header.dest_node)];
    for (const pkt_message& m : c.messages) subjects.insert(m.subject);
  }
  return out;
}

// numbered("In ", 3) gives {"In 1", "In 2", "In 3"}, the subjects the tests expect from
// make_inbound with an "In %d" pattern.
std::multiset<std::string> numbered(const std::string& prefix, int count) {
  std::multiset<std::string> s;
  for (int i = 1; i <= count; ++i) s.insert(prefix + std::to_string(i));
  return s;
}

void make_inbound(const System& sys, const std::string& name, const std::string& subject,
                  int count) {
  // Writes count messages in area TEST from 2:250/1 to this node, 2:250/10. The subject is put in
  // single quotes rather than passed through q().
  RunResult made = run(CORVANE_BIN_DIR "/cvtool pkt make --out " + q(sys.path(name)) +
                       " --from 2:250/1 --to 2:250/10 --areas TEST --subject '" + subject +
                       "' --count " + std::to_string(count));
  ASSERT_EQ(made.status, 0) << made.output;
}

// Holds the run lock of a system as another run would.
class LockHolder {
 public:
  explicit LockHolder(const System& sys) {
    // O_CLOEXEC closes the descriptor when a child forked by start_mervask runs exec. Otherwise
    // mervask would inherit the descriptor, and the flock held on it, and would appear to hold the
    // lock itself.
    fd_ = open(sys.path("out/MERVASK.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd_, 0);
    // LOCK_EX blocks until the lock is free. In these tests it is taken before any run starts, so
    // it does not wait.
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~LockHolder() { release(); }
  // Can be called more than once. Closing the descriptor drops the flock, and the destructor then
  // does nothing.
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// ---- one run at a time ----

TEST(RunLock, ASecondRunGivesUpWithElevenAndTouchesNothing) {
  System sys;
  sys.write_config();
  make_inbound(sys, "00000001.PKT", "In %d", 3);
  LockHolder other(sys);
  RunResult r =
      run("cd " + q(sys.dir()) + " && MERVASK_LOCK_WAIT=1 " CORVANE_BIN_DIR "/mervask TOSS");
  EXPECT_EQ(r.status, 11) << r.output;
  EXPECT_TRUE(contains(r.output, "another run holds the system")) << r.output;
  EXPECT_TRUE(contains(sys.log(), "Another run holds the system")) << sys.log();
  // Nothing was touched: the inbound packet is still there, nothing was forwarded and nothing was
  // stored.
  EXPECT_TRUE(sys.exists("00000001.PKT"));
  EXPECT_FALSE(sys.exists("MERVASK.FWD"));
  EXPECT_TRUE(sys.headers().empty());

  // Posting to the message base does not wait for the lock.
  RunResult posted =
      run("printf 'local\\n' | " CORVANE_BIN_DIR
          "/cvtool post --raw --area TEST --from Me --to All --subject Local --base " +
          q(sys.dir()));
  EXPECT_EQ(posted.status, 0) << posted.output;

  other.release();
  RunResult next = sys.toss();
  EXPECT_EQ(next.status, 0) << next.output << sys.log();
  // Three tossed from the packet plus the one posted locally while the lock was held.
  EXPECT_EQ(sys.headers().size(), 4u);
  EXPECT_FALSE(sys.exists("out/MERVASK.LCK"));
}

TEST(RunLock, AWaitingRunGoesOnOnceTheLockIsFree) {
  System sys;
  sys.write_config();
  make_inbound(sys, "00000001.PKT", "In %d", 2);
  LockHolder other(sys);
  pid_t pid = start_mervask(sys, "TOSS");
  // Let go once the run has said that it waits.
  for (int i = 0; i < 3000 && !contains(sys.log(), "waiting up to 60 seconds"); ++i) usleep(10000);
  ASSERT_TRUE(contains(sys.log(), "waiting up to 60 seconds")) << sys.log();
  EXPECT_TRUE(sys.exists("00000001.PKT"));
  other.release();
  EXPECT_EQ(wait_status(pid), 0) << sys.log();
  EXPECT_TRUE(contains(sys.log(), "taken after waiting")) << sys.log();
  EXPECT_EQ(sys.headers().size(), 2u);
}

TEST(RunLock, OverlappingTossAndScanSendEveryMessageOnce) {
  require_tools({"zip", "unzip"});
  System sys;
  sys.write_config(kZipMove, kZipLinks);
  // CORVANE_OVERLAP_ROUNDS raises the rounds for a longer stress run by hand.
  const char* rounds = std::getenv("CORVANE_OVERLAP_ROUNDS");
  // A value that atoi cannot read gives 0, which is raised to 1.
  const int kRounds = rounds ? std::max(1, std::atoi(rounds)) : 3;
  constexpr int kInbound = 400, kLocal = 20;
  std::multiset<std::string> want;
  for (int round = 1; round <= kRounds; ++round) {
    // The round tag keeps subjects distinct across rounds, so a message sent twice cannot pass as
    // a different round's copy.
    const std::string tag = "R" + std::to_string(round) + " ";
    make_inbound(sys, "0000000" + std::to_string(round) + ".PKT", tag + "in %d", kInbound);
    for (int i = 1; i <= kLocal; ++i) {
      RunResult p = run("printf 'local\\n' | " CORVANE_BIN_DIR
                        "/cvtool post --raw --area TEST --from Me "
                        "--to All --subject " +
                        q(tag + "local " + std::to_string(i)) + " --base " + q(sys.dir()));
      ASSERT_EQ(p.status, 0) << p.output;
    }
    // want grows over all rounds. With the default 3 rounds each link must get 3 × (400 + 20) =
    // 1260 subjects.
    for (const std::string& s : numbered(tag + "in ", kInbound)) want.insert(s);
    for (const std::string& s : numbered(tag + "local ", kLocal)) want.insert(s);
    // Two TOSS runs and a SCAN at once: without the lock the second TOSS stored and
    // forwarded the packet again, and the SCAN's bundle could replace the TOSS's.
    pid_t toss = start_mervask(sys, "TOSS");
    pid_t scan = start_mervask(sys, "SCAN");
    pid_t toss2 = start_mervask(sys, "TOSS");
    EXPECT_EQ(wait_status(toss), 0) << sys.log();
    EXPECT_EQ(wait_status(scan), 0) << sys.log();
    EXPECT_EQ(wait_status(toss2), 0) << sys.log();
  }
  auto out = sent(sys);
  for (const char* link : {"250/20", "250/30"}) {
    // The size check shows the count. The equality check also catches a message swapped for a
    // duplicate of another.
    EXPECT_EQ(out[link].size(), want.size()) << link;
    EXPECT_TRUE(out[link] == want) << link << ": a message lost or sent twice";
  }
}

// ---- closing recovers by itself ----

TEST(Handover, AFailingPackEndsWithTwelveAndTheNextRunSendsThePacketOnce) {
  require_tools({"zip", "unzip"});
  System sys;
  // The archiver is false, so every pack exits with status 1.
  sys.write_config("PACK ZIP false $ARCNAME $FILENAME\n", kZipLinks);
  make_inbound(sys, "00000001.PKT", "In %d", 3);
  RunResult r = sys.toss();
  EXPECT_EQ(r.status, 12) << r.output << sys.log();
  EXPECT_TRUE(contains(sys.log(), "failed with status 1, packet kept for the next run"))
      << sys.log();
  std::vector<std::string> pkts;
  for (const std::string& n : sys.list("out"))
    if (ends_with(n, ".PKT")) pkts.push_back(n);
  // One loose packet per link, 250/20 and 250/30, left unpacked.
  EXPECT_EQ(pkts.size(), 2u);

  sys.write_config(kZipMove, kZipLinks);
  // The first run hands over the packets left behind. The second must find nothing more to send.
  for (int run_no = 0; run_no < 2; ++run_no) {
    RunResult again = sys.toss();
    EXPECT_EQ(again.status, 0) << again.output << sys.log();
  }
  EXPECT_TRUE(contains(sys.log(), "left by an earlier run: handing it over")) << sys.log();
  auto out = sent(sys);
  for (const char* link : {"250/20", "250/30"}) {
    EXPECT_TRUE(out[link] == numbered("In ", 3)) << link << ": " << out[link].size();
  }
  // Announced once per bundle, and nothing left behind.
  EXPECT_EQ(sys.list("netmail").size(), 2u);
  EXPECT_FALSE(sys.exists("out/MERVASK.PND"));
}

// Whether pid is gone or a zombie that nobody reaped yet.
bool dead(pid_t pid) {
  // Signal 0 only checks whether the process exists. A zombie still exists until it is reaped, so
  // its state is read from /proc as well.
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string word, state;
  // The fields are pid, the command name in parentheses, then the state letter. The command name
  // here is sleep, which has no spaces.
  stat >> word >> word >> state;
  return state == "Z";
}

TEST(Handover, AKilledRunsArchiverDiesAndTheNextRunPacksItsPacketOnce) {
  require_tools({"zip", "unzip"});
  System sys;
  // The archiver starts a child of its own and waits for it.
  sys.write_file("slowpack.sh", "sleep 300 &\necho $! > " + q(sys.path("sleep.pid")) + "\nwait\n");
  sys.write_config("PACK ZIP sh " + sys.path("slowpack.sh") + " $ARCNAME $FILENAME\n", kZipLinks);
  make_inbound(sys, "00000001.PKT", "In %d", 2);
  pid_t pid = start_mervask(sys, "TOSS");
  for (int i = 0; i < 3000 && sys.read_file("sleep.pid").empty(); ++i) usleep(10000);
  // atoi gives 0 if the file is still empty, and the ASSERT below stops the test.
  const pid_t child = static_cast<pid_t>(std::atoi(sys.read_file("sleep.pid").c_str()));
  ASSERT_GT(child, 0) << sys.log();
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_status(pid), 128 + SIGKILL);
  bool gone = false;
  // Gives the child up to 20 seconds to die after the run itself was killed.
  for (int i = 0; i < 2000 && !(gone = dead(child)); ++i) usleep(10000);
  EXPECT_TRUE(gone) << "the archiver's child outlived the killed run";
  // Avoids leaving a 300-second sleep behind when the expectation fails.
  if (!gone) kill(child, SIGKILL);

  sys.write_config(kZipMove, kZipLinks);
  RunResult again = sys.toss();
  EXPECT_EQ(again.status, 0) << again.output << sys.log();
  auto out = sent(sys);
  for (const char* link : {"250/20", "250/30"}) {
    EXPECT_TRUE(out[link] == numbered("In ", 2)) << link << ": " << out[link].size();
  }
  EXPECT_FALSE(sys.exists("out/MERVASK.PND"));
}

// ---- bad inbound files ----

TEST(BadInbound, ABadBundleIsSetAsideAndTheGoodOnesAreTossed) {
  require_tools({"zip", "unzip"});
  System sys;
  sys.write_config();
  make_inbound(sys, "00000001.PKT", "Good %d", 2);
  // zip -m moves the packet into the bundle, so its messages can only come from unpacking it.
  RunResult z = run("cd " + q(sys.dir()) + " && zip -q -m in/0000FFF0.MO1 00000001.PKT");
  ASSERT_EQ(z.status, 0) << z.output;
  sys.write_file("in/0000FFF0.TU1", std::string("not an archive at all"));
  // Expected to pass the type check and then fail to unpack, as the second log case says.
  sys.write_file("in/0000FFF0.WE1", std::string("PK\x03\x04 but cut short......"));

  RunResult r = sys.toss();
  EXPECT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_EQ(sys.headers().size(), 2u);
  EXPECT_FALSE(sys.exists("in/0000FFF0.MO1"));
  const std::string log = sys.log();
  const struct {
    std::string name, why;
  } cases[] = {
      {"0000FFF0.TU1' (21 bytes)", "not an archive of a known type"},
      {"0000FFF0.WE1' (24 bytes)", "unpack command failed"},
  };
  for (const auto& c : cases) {
    // The first 12 characters are the 8.3 name, before the quote and size.
    const std::string name = c.name.substr(0, 12);
    EXPECT_FALSE(sys.exists("in/" + name)) << name;
    EXPECT_TRUE(sys.exists("in/" + name + ".bad")) << name;
    EXPECT_TRUE(contains(log, c.name + ": " + c.why)) << log;
  }

  // Set aside, they stop no later run.
  RunResult again = sys.toss();
  EXPECT_EQ(again.status, 0) << again.output;
}

TEST(BadInbound, ANameThatCouldRunACommandNeverReachesTheShell) {
  require_tools({"zip", "unzip"});
  System sys;
  // The sysop's template puts the name in double quotes.
  sys.write_config("UNPACK ZIP unzip -o -j -qq \"$ARCNAME\"\n");
  make_inbound(sys, "00000001.PKT", "Good %d", 1);
  const std::string evil = "00000001$(touch PWNED).su0";
  // q() quotes the name so the test's own shell creates the file under that exact name.
  RunResult z = run("cd " + q(sys.dir()) + " && zip -q -m " + q("in/" + evil) + " 00000001.PKT");
  ASSERT_EQ(z.status, 0) << z.output;

  RunResult r = sys.toss();
  EXPECT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_FALSE(sys.exists("PWNED"));
  EXPECT_FALSE(sys.exists("in/PWNED"));
  EXPECT_TRUE(sys.exists("in/" + evil + ".bad"));
  EXPECT_TRUE(contains(sys.log(), "name holds characters other than letters")) << sys.log();
  // The unpack command line is expected never to appear in the log.
  EXPECT_FALSE(contains(sys.log(), "unpack command:")) << sys.log();
}

// ---- secrets on disk ----

TEST(Secrets, OutboundAndBadPacketsAreOwnerOnlyAndTheBadPacketKeepsNoPassword) {
  require_tools({"zip"});
  System sys;
  // 250/20 gets a ZIP bundle and 250/30 a loose packet whose header carries the password.
  sys.write_config(kZipMove, "2:250/20 ZIP\n2:250/30 NONE PW secret\n");
  // Made readable by others so that the warning checked at the end is logged.
  chmod(sys.path("MERVASK.CFG").c_str(), 0644);
  Message good;
  good.area = "TEST";
  Message unknown;
  unknown.area = "NO.SUCH";
  // The message for NO.SUCH has no area here and goes to bad/. The packet carries the password
  // uplinkpw.
  sys.write_file("00000001.PKT", packet_bytes({good, unknown}, "uplinkpw"));
  // umask 000 means the modes checked below cannot come from the umask.
  RunResult r = run("cd " + q(sys.dir()) + " && umask 000 && " CORVANE_BIN_DIR "/mervask TOSS");
  ASSERT_EQ(r.status, 0) << r.output << sys.log();

  std::vector<std::string> files;
  for (const std::string& n : sys.list("out")) files.push_back("out/" + n);
  for (const std::string& n : sys.list("bad")) files.push_back("bad/" + n);
  // A bundle for 250/20, a packet for 250/30, a bad packet.
  ASSERT_EQ(files.size(), 3u);
  for (const std::string& f : files) {
    struct stat st {};
    ASSERT_EQ(stat(sys.path(f).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  const std::string bad = sys.read_file("bad/00000001.bad");
  ASSERT_GE(bad.size(), kPktHeaderSize);
  // These are the 8 bytes at offset 26, where the type 2 packet header keeps its password. They
  // must all be zero in the bad copy.
  EXPECT_EQ(bad.substr(26, 8), std::string(8, '\0'));
  EXPECT_TRUE(contains(sys.log(), "MERVASK.CFG holds link passwords and is readable by other"))
      << sys.log();
}

}  // namespace
}  // namespace tosstest
