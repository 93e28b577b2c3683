// End to end: bare packets in the inbound are tossed; node A (2:250/10) and node B (2:250/20), both
// ours, exchange echomail and then netmail through binkd sessions. Each side's mervask announces
// its bundles in a BinkleyTerm-style outbound; binkd B runs as a server, binkd A polls it once;
// each side tosses what binkd left in its inbound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/toss/toss_fixture.h"

namespace tosstest {
namespace {

std::string q(const std::string& s) {
  return dos::shell_quote(s);
}

// A port free on 127.0.0.1 now: binkd cannot be told to take any port itself.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A binkd server, stopped (and waited for) when the object goes, also when the
// test failed.
class BinkdServer {
 public:
  BinkdServer(const std::string& cfg, const std::string& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(log.c_str(), "a", stdout) ||
          !std::freopen(log.c_str(), "a", stderr))
        _exit(126);
      ::execlp("binkd", "binkd", "-s", "-q", cfg.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BinkdServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  BinkdServer(const BinkdServer&) = delete;
  BinkdServer& operator=(const BinkdServer&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// MERVASK.CFG of the README's "With binkd" section, for one side.
std::string mervask_cfg(const System& sys, const std::string& own, const std::string& link) {
  return "NODE " + own + "\nMAILPATH " + sys.path("in") + "\nOUTBOUND " + sys.path("out") +
         "\nBADECHO " + sys.path("bad") + "\nFDNETDIR " + sys.path("netmail") + "\nLOGPATH " +
         sys.path("mervask.log") +
         "\nNETMAIL 2\nBINKLEY\n"
         "UNPACK ZIP unzip -o -j -qq $ARCNAME\n"
         "PACK ZIP zip -j -q -m $ARCNAME $FILENAME\n"
         "FORWARD-INFO\n" +
         link + " ZIP PW secret BT CRASH\n";
}

// binkd.cfg of the same section.
std::string binkd_cfg(const System& sys, const std::string& own, int own_port,
                      const std::string& link, int link_port) {
  return "domain fidonet " + sys.path("out") + " 2\naddress " + own +
         "@fidonet\nsysname test\nsysop test\nlocation test\nnodeinfo TCP,BINKP\n"
         "inbound " +
         sys.path("in") + "\ninbound-nonsecure " + sys.path("in") + "\nlog " +
         sys.path("binkd.log") + "\nloglevel 4\npid-file " + sys.path("binkd.pid") +
         "\nlisten 127.0.0.1:" + std::to_string(own_port) + "\nbindaddr 127.0.0.1" +
         "\nkill-old-bsy 12h\nnode " + link + "@fidonet 127.0.0.1:" + std::to_string(link_port) +
         " secret c\n";
}

int stored(const System& sys, const std::string& subject) {
  int n = 0;
  for (const Record& h : sys.headers()) n += h.count("subject") && h.at("subject") == subject;
  return n;
}

void post(const System& sys, const std::string& subject) {
  RunResult r =
      sys.cvtool("post --area BINKD --from Sysop --to All --subject " + q(subject) + " </dev/null");
  ASSERT_EQ(r.status, 0) << r.output;
}

void post_netmail(const System& sys, const std::string& to_addr, const std::string& subject) {
  RunResult r = sys.cvtool("post --area NETMAIL --netmail --to-addr " + to_addr +
                           " --from Sysop --to Sysop --subject " + q(subject) + " </dev/null");
  ASSERT_EQ(r.status, 0) << r.output;
}

std::string stored_text(const System& sys, const std::string& subject) {
  for (const Record& h : sys.headers()) {
    if (h.count("subject") && h.at("subject") == subject) return sys.text_of(h.at("msg_number"));
  }
  return "";
}

// One binkd session: B serves, A polls once; each sends what its outbound
// holds for the other and takes what the other has.
void exchange(const System& a, const System& b, int port_b) {
  BinkdServer server(b.path("binkd.cfg"), b.path("binkd.out"));
  ASSERT_TRUE(server.started());
  bool up = false;
  for (int i = 0; i < 100 && !(up = accepts(port_b)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(up) << b.read_file("binkd.log") << b.read_file("binkd.out");
  RunResult poll = run("cd " + q(a.dir()) + " && timeout 60 binkd -p -q " + q(a.path("binkd.cfg")));
  EXPECT_EQ(poll.status, 0) << poll.output << a.read_file("binkd.log");
}

void scan_exchange_toss_twice(const System& a, const System& b, int port_b) {
  for (const System* s : {&a, &b}) {
    RunResult r = run("cd " + q(s->dir()) + " && " CORVANE_BIN_DIR "/mervask SCAN </dev/null");
    ASSERT_EQ(r.status, 0) << r.output << s->log();
  }
  exchange(a, b, port_b);
  for (int round = 0; round < 2; ++round) {
    for (const System* s : {&a, &b}) {
      RunResult r = s->toss();
      ASSERT_EQ(r.status, 0) << r.output << s->log();
    }
  }
}

TEST(Binkd, EchomailAndNetmailGoBothWaysThroughBinkdAndAreStoredOnceOnTheFarSide) {
  for (const char* tool : {"binkd", "zip", "unzip", "timeout"}) {
    ASSERT_EQ(run(std::string("command -v ") + tool).status, 0)
        << tool << " is missing: scripts/install-deps installs it";
  }
  System a, b;
  const int port_a = free_port(), port_b = free_port();
  ASSERT_GT(port_a, 0);
  ASSERT_GT(port_b, 0);
  a.write_file("MERVASK.CFG", mervask_cfg(a, "2:250/10", "2:250/20"));
  b.write_file("MERVASK.CFG", mervask_cfg(b, "2:250/20", "2:250/10"));
  a.write_file("binkd.cfg", binkd_cfg(a, "2:250/10", port_a, "2:250/20", port_b));
  b.write_file("binkd.cfg", binkd_cfg(b, "2:250/20", port_b, "2:250/10", port_a));
  ASSERT_EQ(a.cvtool("area add BINKD --links 2:250/20").status, 0);
  ASSERT_EQ(b.cvtool("area add BINKD --links 2:250/10").status, 0);

  post(a, "From A");
  post(b, "From B");
  for (const System* s : {&a, &b}) {
    RunResult r = run("cd " + q(s->dir()) + " && " CORVANE_BIN_DIR "/mervask SCAN </dev/null");
    ASSERT_EQ(r.status, 0) << r.output << s->log();
  }
  // Each side's bundle is announced to binkd, flavour from BT.
  EXPECT_NE(a.read_file("out/00fa0014.clo").find("#" + a.path("out/")), std::string::npos);
  EXPECT_NE(b.read_file("out/00fa000a.clo").find("#" + b.path("out/")), std::string::npos);

  // One poll: A sends its bundle and takes B's in the same session.
  exchange(a, b, port_b);
  EXPECT_FALSE(a.list("in").empty()) << a.read_file("binkd.log");
  EXPECT_FALSE(b.list("in").empty()) << b.read_file("binkd.log");

  // Tossed twice: what binkd delivered is stored once, and nothing comes back.
  for (int round = 0; round < 2; ++round) {
    for (const System* s : {&a, &b}) {
      RunResult r = s->toss();
      ASSERT_EQ(r.status, 0) << r.output << s->log();
    }
  }
  EXPECT_EQ(stored(b, "From A"), 1) << b.log();
  EXPECT_EQ(stored(a, "From B"), 1) << a.log();
  EXPECT_EQ(stored(a, "From A"), 1);
  EXPECT_EQ(stored(b, "From B"), 1);
  // binkd truncated the sent bundles and took them off the flow files.
  EXPECT_EQ(a.read_file("out/00fa0014.clo"), "");
  EXPECT_EQ(b.read_file("out/00fa000a.clo"), "");

  // Netmail both ways in a second session, announced the same way; stored
  // once on the far side, as it came (no SEEN-BY or PATH), marked sent here.
  post_netmail(a, "2:250/20", "Net from A");
  post_netmail(b, "2:250/10", "Net from B");
  scan_exchange_toss_twice(a, b, port_b);
  EXPECT_EQ(stored(b, "Net from A"), 1) << b.log();
  EXPECT_EQ(stored(a, "Net from B"), 1) << a.log();
  EXPECT_EQ(stored(a, "Net from A"), 1);
  EXPECT_EQ(stored(b, "Net from B"), 1);
  const std::string far = stored_text(b, "Net from A");
  EXPECT_EQ(far.rfind("\x01INTL 2:250/20 2:250/10\r\n\x01MSGID: 2:250/10 ", 0), 0u) << far;
  EXPECT_EQ(far.find("SEEN-BY"), std::string::npos) << far;
  EXPECT_EQ(far.find("PATH"), std::string::npos) << far;
  for (const System* s : {&a, &b}) {
    for (const Record& h : s->headers()) {
      if (h.at("area_number") != "2") continue;
      const bool local = h.at("subject") == (s == &a ? "Net from A" : "Net from B");
      EXPECT_EQ(h.at("msg_attr"), local ? "10" : "2") << h.at("subject");
    }
  }
}

TEST(BareInbound, PacketsInTheInboundAreTossedAndAShortOneIsSetAside) {
  System sys;
  sys.write_config();
  Message m;
  m.area = "TEST";
  m.subject = "Bare";
  sys.write_file("in/0a0b0c0d.pkt", packet_bytes({m}));
  sys.write_file("in/00000001.PKT", std::string(20, 'x'));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_EQ(stored(sys, "Bare"), 1) << sys.log();
  EXPECT_EQ(sys.list("in"), (std::vector<std::string>{"00000001.PKT.bad"})) << sys.log();
  EXPECT_NE(sys.log().find("too short for a packet header"), std::string::npos) << sys.log();
}

}  // namespace
}  // namespace tosstest
