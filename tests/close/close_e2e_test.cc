// End to end: the real mervask tosses packets made by cvtool into a system made
// by cvtool init, and closes, packs and announces what it forwarded. Bundles
// are read back with the real unzip and arj, packets with cvtool pkt dump and
// with crashmail as an independent tosser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/crashmail_peer.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Indexed by dos::now().weekday, so weekday 0 gives SU; today() supplies the two letters that a
// bundle name carries after the dot, as in 00000002.MO1 when the test runs on a Monday.
const char* const kDays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
std::string today() {
  return kDays[dos::now().weekday];
}

// rc is the shell's exit status and out holds standard output and standard error interleaved,
// because run_in merges them.
struct Result {
  int rc = -1;
  std::string out;
};

// Runs a command line through the shell in dir, without CORVANE, output and
// errors together; standard output is a pipe, so mervask runs in batch mode.
Result run_in(const std::string& dir, const std::string& command) {
  support::RunOptions o;
  o.cwd = dir;
  o.env = {"CORVANE="};
  // Merged errors mean that a failing tool's complaint appears in the assertion messages that
  // print r.out.
  o.merge_err = true;
  support::RunResult r = support::sh(command, o);
  return {r.status, r.out};
}

// Every path and argument built into a shell command line goes through this, so temporary
// directories with spaces or shell characters still reach the tools intact.
std::string q(const std::string& s) {
  return dos::shell_quote(s);
}

// A file that cannot be opened reads as an empty string rather than throwing, so a missing log
// makes the later find checks fail with an empty message.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tests call this before using external tools and fail rather than skip when a tool is absent.
bool has_tool(const char* name) {
  return dos::search_path(name).has_value();
}

// Returns bare file names matched by the pattern, in the order dos::find_files yields them,
// without the directory.
std::vector<std::string> names_in(const std::string& dir, const char* pattern) {
  std::vector<std::string> names;
  for (const auto& f : dos::find_files(dir, pattern)) names.push_back(f.name);
  return names;
}

// Cuts a fixed-width field at its first NUL; with no NUL, find gives npos and the whole field is
// kept, so "Mervask" padded with NULs to 36 bytes yields "Mervask".
std::string text_field(const std::string& bytes, std::size_t off, std::size_t size) {
  std::string f = bytes.substr(off, size);
  return f.substr(0, f.find('\0'));
}
// Little-endian 16-bit read: the bytes 0x34 0x12 give 0x1234.
unsigned u16(const std::string& bytes, std::size_t off) {
  return static_cast<uint8_t>(bytes[off]) | (static_cast<uint8_t>(bytes[off + 1]) << 8);
}

// Each test gets a fresh system made by cvtool init with sibling in, out, net and bad directories,
// a NETMAIL area, ECHO1 linked to 2:250/5, 2:250/9 and 2:100/7, and ECHO2 linked to 2:250/5 only.
class CloseE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    sys_ = root_ + "/sys";
    out_ = root_ + "/out/";
    net_ = root_ + "/net/";
    bad_ = root_ + "/bad/";
    for (const auto& d : {out_, net_, bad_, root_ + "/in/"}) fs::create_directories(d);
    ASSERT_EQ(cvtool("init " + q(sys_)).rc, 0);
    auto add = cvtool("area add NETMAIL --local --base " + q(sys_));
    ASSERT_EQ(add.rc, 0) << add.out;
    // The area number is read from the digits after "area " in cvtool's reply; atoi stops at the
    // first non-digit, so "area 3 created" gives 3.
    netmail_area_ = std::atoi(add.out.substr(add.out.find("area ") + 5).c_str());
    ASSERT_EQ(cvtool("area add ECHO1 --links 2:250/5,2:250/9,2:100/7 --base " + q(sys_)).rc, 0);
    ASSERT_EQ(cvtool("area add ECHO2 --links 2:250/5 --base " + q(sys_)).rc, 0);
  }

  Result cvtool(const std::string& args) {
    return run_in(root_, std::string(CORVANE_BIN_DIR) + "/cvtool " + args);
  }
  // mervask runs in sys_, the directory where write_cfg puts MERVASK.CFG and make_packet puts the
  // inbound packets.
  Result mervask(const std::string& args) {
    return run_in(sys_, std::string(CORVANE_BIN_DIR) + "/mervask " + args);
  }

  // MERVASK.CFG with the given PACK lines and forward-node lines.
  void write_cfg(const std::string& pack, const std::string& forward,
                 const std::string& badecho = "") {
    // The own node is 2:250/3; the PACK lines sit before FORWARD-INFO, and everything after that
    // line is read as forward-node records; an empty badecho falls back to bad_.
    std::ofstream cfg(sys_ + "/MERVASK.CFG");
    cfg << "NODE 2:250/3\n"
        << "MAILPATH " << root_ << "/in\n"
        << "OUTBOUND " << out_ << "\n"
        << "BADECHO " << (badecho.empty() ? bad_ : badecho) << "\n"
        << "FDNETDIR " << net_ << "\n"
        << "LOGPATH " << sys_ << "/MERVASK.LOG\n"
        << "NETMAIL " << netmail_area_ << "\n"
        << "FD\n"
        << pack << "FORWARD-INFO\n"
        << forward;
  }

  // An inbound packet from the uplink 2:250/1 in the system directory.
  void make_packet(const std::string& name, const std::string& args) {
    // The packet comes from the uplink 2:250/1, so mervask must add its own node and the links to
    // SEEN-BY and PATH when it forwards.
    auto r =
        cvtool("pkt make --out " + q(sys_ + "/" + name) + " --from 2:250/1 --to 2:250/3 " + args);
    ASSERT_EQ(r.rc, 0) << r.out;
  }

  support::TempDir tmp_;
  std::string root_, sys_, out_, net_, bad_;
  int netmail_area_ = 0;
};

// Neither command moves its input (zip has no -m, arj uses a), so the working packets stay in the
// outbound after packing and the tests can count and dump them.
const char* kPackKeep =
    "PACK ZIP zip -j -q $ARCNAME $FILENAME\n"
    "PACK ARJ arj a -e -y $ARCNAME $FILENAME\n";
const char* kThreeNodes =
    "2:250/5 ZIP\n"
    "2:250/9 ARJ\n"
    "2:100/7 NONE\n";

// Two ECHO1 messages are tossed, so each of the three links gets one packet: 250/5 bundled with
// zip, 250/9 with arj, and 100/7 left as a bare packet.
TEST_F(CloseE2e, TossForwardsToZipArjAndNoneNodes) {
  if (!has_tool("zip") || !has_tool("unzip") || !has_tool("arj"))
    FAIL() << "zip, unzip or arj not installed (scripts/install-deps installs it)";
  write_cfg(kPackKeep, kThreeNodes);
  make_packet("a.pkt", "--count 2 --areas ECHO1 --seen-by 250/1 --path 250/1");
  auto r = mervask("TOSS");
  ASSERT_EQ(r.rc, 0) << r.out << read_file(sys_ + "/MERVASK.LOG");

  auto pkts = names_in(out_, "*.PKT");
  ASSERT_EQ(pkts.size(), 3u);
  const std::string day = today();
  // The eight hex digits are the net difference and then the node difference from 250/3: 250/5
  // gives 0000 and 0002, 250/9 gives 0000 and 0006; the trailing 1 is the first bundle of the day.
  const std::string zip_bundle = out_ + "00000002." + day + "1";  // 250/5 from 250/3
  const std::string arj_bundle = out_ + "00000006." + day + "1";  // 250/9
  // The log names the packets in the order their destinations were met.
  std::string log = read_file(sys_ + "/MERVASK.LOG");
  std::string to5, to9, to7;
  for (const auto& p : pkts) {
    if (log.find("Created " + p + " to (250/5).") != std::string::npos) to5 = p;
    if (log.find("Created " + p + " to (250/9).") != std::string::npos) to9 = p;
    if (log.find("Created " + p + " to (100/7).") != std::string::npos) to7 = p;
  }
  ASSERT_FALSE(to5.empty() || to9.empty() || to7.empty()) << log;
  EXPECT_LT(log.find(" to (250/5)."), log.find(" to (250/9)."));
  EXPECT_LT(log.find(" to (250/9)."), log.find(" to (100/7)."));

  auto zip_list = run_in(root_, "unzip -l " + q(zip_bundle));
  EXPECT_EQ(zip_list.rc, 0) << zip_list.out;
  EXPECT_NE(zip_list.out.find(to5), std::string::npos) << zip_list.out;
  auto arj_list = run_in(root_, "arj l " + q(arj_bundle));
  EXPECT_EQ(arj_list.rc, 0) << arj_list.out;
  EXPECT_NE(arj_list.out.find(to9), std::string::npos) << arj_list.out;

  // One netmail is expected for each destination, numbered in the order the destinations were
  // handled; the NONE node's subject is the bare packet path.
  ASSERT_EQ(names_in(net_, "*.msg"), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  const struct {
    const char* file;
    std::string subject;
    unsigned net, node;
  } expect[] = {
      {"1.MSG", zip_bundle, 250, 5}, {"2.MSG", arj_bundle, 250, 9}, {"3.MSG", out_ + to7, 100, 7}};
  for (const auto& e : expect) {
    std::string m = read_file(net_ + e.file);
    // Each announcement is 190 header bytes followed by two NUL bytes, with no text in between.
    ASSERT_EQ(m.size(), 192u) << e.file;
    EXPECT_EQ(text_field(m, 0, 36), "Mervask");
    EXPECT_EQ(text_field(m, 36, 36), "Sysop");
    EXPECT_EQ(text_field(m, 72, 72), e.subject);
    // The date field must be 19 characters with two spaces at index 9 and 10, between the date
    // part and the time part.
    std::string date = text_field(m, 144, 20);
    EXPECT_EQ(date.size(), 19u) << date;
    EXPECT_EQ(date.substr(9, 2), "  ") << date;
    // Each pair is an offset and the 16-bit value expected there: the destination node and net
    // vary per case, while the own node 3, net 250 and zone 2 come from NODE 2:250/3.
    const std::pair<int, unsigned> words[] = {
        {164, 0}, {166, e.node}, {168, 3}, {170, 0}, {172, 250},  {174, e.net}, {176, 2},
        {178, 2}, {180, 0},      {182, 0}, {184, 0}, {186, 0x91}, {188, 0}};
    for (auto [off, value] : words) EXPECT_EQ(u16(m, off), value) << e.file << " @" << off;
    EXPECT_EQ(m.substr(190), std::string(2, '\0'));
  }

  // The packets as a reader sees them: the uplink and the own node in
  // SEEN-BY with the links, the own node added to PATH, the end of packet.
  for (const auto& p : pkts) {
    auto dump = cvtool("pkt dump " + q(out_ + p));
    EXPECT_EQ(dump.rc, 0) << dump.out;
    // SEEN-BY is sorted and omits the net when it repeats, so 250/1, 250/3, 250/5 and 250/9 follow
    // 100/7 as 250/1 3 5 9.
    EXPECT_NE(dump.out.find("SEEN-BY: 100/7 250/1 3 5 9"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("PATH: 250/1 3"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find(": 2 messages"), std::string::npos) << dump.out;
  }
}

// zip -m moves each packet into the bundle, and the second toss on the same day must append to
// 00000002.<day>1 without writing a second announcement.
TEST_F(CloseE2e, SecondRunTheSameDayAddsToTheSameBundle) {
  if (!has_tool("zip") || !has_tool("unzip"))
    FAIL() << "zip or unzip not installed (scripts/install-deps installs it)";
  write_cfg("PACK ZIP zip -j -m -q $ARCNAME $FILENAME\n", "2:250/5 ZIP\n");
  make_packet("a.pkt", "--count 1 --areas ECHO2 --seed 1");
  ASSERT_EQ(mervask("TOSS").rc, 0);
  make_packet("b.pkt", "--count 1 --areas ECHO2 --seed 2");
  ASSERT_EQ(mervask("TOSS").rc, 0);

  EXPECT_EQ(names_in(net_, "*.msg"), std::vector<std::string>{"1.MSG"});
  const std::string bundle = out_ + "00000002." + today() + "1";
  auto list = run_in(root_, "unzip -l " + q(bundle));
  EXPECT_NE(list.out.find("2 files"), std::string::npos) << list.out;
  // zip -m moved both packets into the one bundle.
  EXPECT_TRUE(names_in(out_, "*.PKT").empty());
  EXPECT_EQ(names_in(out_, "*.*").size(), 1u);
}

// The forward file lists only 250/5, but ECHO1 also links 250/9 and 100/7, and there is no 0:0/0
// fallback, so the run stops with code 10.
TEST_F(CloseE2e, NoRecordAndNoDefaultEndsWithTenAndLeavesThePackets) {
  write_cfg(kPackKeep, "2:250/5 NONE\n");
  make_packet("a.pkt", "--count 1 --areas ECHO1");
  auto r = mervask("TOSS");
  EXPECT_EQ(r.rc, 10) << r.out;
  std::string log = read_file(sys_ + "/MERVASK.LOG");
  EXPECT_NE(log.find("Can not find Forward record for 2:250/9"), std::string::npos) << log;
  EXPECT_NE(log.find(" could not find defrault record 0:0/0"), std::string::npos) << log;
  // All three working packets are left in the outbound, and no .$$$ files remain there.
  EXPECT_EQ(names_in(out_, "*.PKT").size(), 3u);
  EXPECT_TRUE(names_in(out_, "*.$$$").empty());
  // 250/5 came first and was announced; 250/9 stopped the run.
  EXPECT_EQ(names_in(net_, "*.msg"), std::vector<std::string>{"1.MSG"});
}

TEST_F(CloseE2e, FatalTossErrorStillClosesWhatWasForwardedBefore) {
  if (!has_tool("zip") || !has_tool("unzip"))
    FAIL() << "zip or unzip not installed (scripts/install-deps installs it)";
  // A bad-echo directory under a plain file: the bad packet cannot be created.
  std::ofstream(root_ + "/plain") << "x";
  // The 0:0/0 record lets the ZIP line serve any node, and BADECHO points under the plain file, so
  // the message for the unknown area cannot be stored.
  write_cfg("PACK ZIP zip -j -q $ARCNAME $FILENAME\n", "0:0/0 ZIP\n", root_ + "/plain/bad");
  make_packet("a.pkt", "--count 1 --areas ECHO2 --seed 1 --subject First");
  // b.pkt: one message forwarded, then one for an unknown area.
  make_packet("b1.pkt", "--count 1 --areas ECHO2 --seed 2 --subject Second");
  make_packet("b2.pkt", "--count 1 --areas NO.SUCH --seed 3");
  {
    std::string b = read_file(sys_ + "/b1.pkt");
    std::string b2 = read_file(sys_ + "/b2.pkt");
    b.resize(b.size() - 2);  // drop the end mark, append the second packet's message
    // Skipping b2's first 58 bytes, its packet header, appends only its message and end mark, so
    // b.pkt holds the ECHO2 message and then the NO.SUCH message.
    b += b2.substr(58);
    std::ofstream(sys_ + "/b.pkt", std::ios::binary) << b;
    fs::remove(sys_ + "/b1.pkt");
    fs::remove(sys_ + "/b2.pkt");
  }
  auto r = mervask("TOSS");
  EXPECT_EQ(r.rc, 1) << r.out;
  std::string log = read_file(sys_ + "/MERVASK.LOG");
  EXPECT_NE(log.find("Unable to create bad packet"), std::string::npos) << log;
  EXPECT_NE(log.find("Created "), std::string::npos) << log;

  // b.pkt stays to be tossed again; a.pkt is done.
  EXPECT_TRUE(fs::exists(sys_ + "/b.pkt"));
  EXPECT_FALSE(fs::exists(sys_ + "/a.pkt"));
  auto pkts = names_in(out_, "*.PKT");
  ASSERT_EQ(pkts.size(), 1u);
  // The only outbound packet holds a.pkt's First and not b.pkt's Second, which stays in b.pkt for
  // a later toss.
  auto dump = cvtool("pkt dump " + q(out_ + pkts[0]));
  EXPECT_NE(dump.out.find("First"), std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.find("Second"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find(": 1 message"), std::string::npos) << dump.out;
  const std::string bundle = out_ + "00000002." + today() + "1";
  EXPECT_NE(run_in(root_, "unzip -l " + q(bundle)).out.find(pkts[0]), std::string::npos);
  EXPECT_EQ(names_in(net_, "*.msg"), std::vector<std::string>{"1.MSG"});
}

TEST_F(CloseE2e, CrashmailTossesTheOutboundPacket) {
  if (!has_tool("crashmail"))
    FAIL() << "crashmail is not installed (scripts/install-deps installs it)";
  // With NONE for every link, the packets stay as plain PKT files, and the one for 250/9 can be
  // handed straight to crashmail.
  write_cfg(kPackKeep, "2:250/5 NONE\n2:250/9 NONE\n2:100/7 NONE\n");
  make_packet("a.pkt", "--count 3 --areas ECHO1 --seen-by 250/1 --path 250/1");
  ASSERT_EQ(mervask("TOSS").rc, 0);
  std::string log = read_file(sys_ + "/MERVASK.LOG");
  std::string pkt;
  for (const auto& p : names_in(out_, "*.PKT"))
    if (log.find("Created " + p + " to (250/9).") != std::string::npos) pkt = p;
  ASSERT_FALSE(pkt.empty()) << log;

  // The peer 2:250/9, carrying ECHO1 from us.
  const std::string peer = root_ + "/peer/";
  // The crashmail peer is 2:250/9 with 2:250/3 as its partner, carrying ECHO1, so it imports our
  // packet rather than rejecting it as bad.
  support::make_crashmail_peer(peer, "2:250/9", "2:250/3", {"ECHO1"});
  support::RunResult r = support::crashmail_toss(peer, out_ + pkt, pkt);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Imported messages:      3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bad messages:      0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Duplicate messages:      0"), std::string::npos) << r.out;
  auto stored = names_in(peer + "echo1", "*.msg");
  EXPECT_GE(stored.size(), 3u);
  EXPECT_TRUE(names_in(peer + "bad", "*.msg").empty());
  // The stored text carries the SEEN-BY and PATH we wrote.
  std::string text = read_file(peer + "echo1/" + stored.back());
  EXPECT_NE(text.find("SEEN-BY: 100/7 250/1 3 5 9"), std::string::npos);
  EXPECT_NE(text.find("PATH: 250/1 3"), std::string::npos);
}

TEST_F(CloseE2e, OnATerminalTheArchiverRunsInItsFramedWindow) {
  if (!has_tool("tmux") || !has_tool("zip"))
    FAIL() << "tmux or zip not installed (scripts/install-deps installs it)";
  write_cfg("PACK ZIP zip -j $ARCNAME $FILENAME\n", "0:0/0 ZIP\n");
  make_packet("a.pkt", "--count 1 --areas ECHO2");
  // A socket named after the pid keeps concurrent runs on separate tmux servers, and -f /dev/null
  // ignores any user configuration; the 80×25 session gives the screen its expected size.
  const std::string tmux = "tmux -L close_e2e_" + std::to_string(::getpid()) + " -f /dev/null";
  ASSERT_EQ(run_in(root_, tmux + " new-session -d -x 80 -y 25 " +
                              q("cd " + q(sys_) + " && " + CORVANE_BIN_DIR +
                                "/mervask TOSS; echo exit=$?; sleep 30"))
                .rc,
            0);
  // The window stays up 1.5 seconds after the last packet for the operator.
  std::string pane;
  // Polls every 50 ms: up to 30 seconds for the window title, then up to 2 seconds for zip's first
  // adding: line.
  for (int i = 0; i < 600 && pane.find("Archive Forward Packets") == std::string::npos; ++i) {
    ::usleep(50 * 1000);
    pane = run_in(root_, tmux + " capture-pane -p").out;
  }
  for (int i = 0; i < 40 && pane.find("adding:") == std::string::npos; ++i) {
    ::usleep(50 * 1000);
    pane = run_in(root_, tmux + " capture-pane -p").out;
  }
  std::vector<std::string> rows;
  // Splits the captured pane into rows; text after the last newline still becomes a row.
  for (std::size_t at = 0; at < pane.size();) {
    std::size_t end = pane.find('\n', at);
    if (end == std::string::npos) end = pane.size();
    rows.push_back(pane.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(rows.size(), 25u) << pane;
  // Rows 15 to 24 counted from 1: the double frame, the title at column 27.
  EXPECT_EQ(rows[14].rfind("╔", 0), 0u) << pane;
  // Offsets are in bytes, and the frame characters take several bytes each in UTF-8, so one corner
  // plus 25 bars puts the title's leading space at column 27.
  EXPECT_EQ(rows[14].find(" Archive Forward Packets "),
            std::string("╔").size() + 25 * std::string("═").size())
      << pane;
  EXPECT_EQ(rows[23].rfind("╚", 0), 0u) << pane;
  EXPECT_NE(pane.find("adding: "), std::string::npos) << pane;
  EXPECT_NE(rows[24].find("Packet '"), std::string::npos) << pane;
  // Then the screen comes back and the run ends with 0.
  for (int i = 0; i < 600 && pane.find("exit=") == std::string::npos; ++i) {
    ::usleep(50 * 1000);
    pane = run_in(root_, tmux + " capture-pane -p").out;
  }
  // kill-server ends the private server and the shell still sleeping there, so no tmux process
  // outlives the test.
  run_in(root_, tmux + " kill-server");
  EXPECT_NE(pane.find("exit=0"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Archive Forward Packets"), std::string::npos) << pane;
}

}  // namespace
