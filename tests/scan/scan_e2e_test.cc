// End to end: local messages made with `cvtool post`, exported by the real
// `mervask SCAN`, read back from the outbound packets, bundles and attach
// messages; and the round trip of a message between two systems.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "tests/scan/scan_helpers.h"

namespace scantest {
namespace {

// What the export adds to a message of TEST (links 250/20 and 250/30) on our
// system 2:250/10.
// Lines go out ending in CR alone.
const std::string kTrailer = "SEEN-BY: 250/10 20 30\r\x01PATH: 250/10\r";
// The AREA line goes out plain, without a leading ^A, and ends in CR.
const std::string kAreaLine = "AREA:TEST\r";

class ScanTest : public ::testing::Test {
 protected:
  // Each test starts from the default config, whose TEST area links 250/20 and 250/30.
  void SetUp() override { sys.write_config(); }

  // Runs SCAN, expecting a clean end.
  void scan_ok() {
    // The ASSERT inside this helper ends only the helper on failure, so the test's later checks
    // still run.
    RunResult r = scan(sys);
    ASSERT_EQ(r.status, 0) << r.output << sys.log();
  }

  // Only loose .PKT files are kept; bundles and other files in the outbound are left out.
  std::vector<std::string> packet_files() const {
    std::vector<std::string> out;
    for (const std::string& n : sys.list("out")) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".PKT") out.push_back(n);
    }
    return out;
  }

  System sys;
};

TEST_F(ScanTest, NewMessagesGoToEachLinkInOnePacketBundledAndAnnounced) {
  // 250/20 is packed with ZIP; 250/30 gets bare packets carrying the password "secret".
  sys.write_config("", "2:250/20 ZIP\n2:250/30 NONE PW secret\n");
  std::string n1 =
      post_ok(sys, "TEST", "First line\nSecond line\n", "--date '1992-01-07 14:22:33'");
  std::string n2 = post_ok(sys, "TEST", "Another\r\n", "--date '2025-12-31 23:59:58'");
  scan_ok();

  auto out = sys.outbound();
  ASSERT_EQ(out.size(), 2u) << sys.log();
  for (const char* dest : {"250/20", "250/30"}) {
    SCOPED_TRACE(dest);
    const pkt_contents& p = out[dest];
    EXPECT_EQ(p.status, pkt_parse_status::ok);
    EXPECT_EQ(p.header.orig_net, 250);
    EXPECT_EQ(p.header.orig_node, 10);
    EXPECT_EQ(p.header.product_code, kOwnProductCode);
    ASSERT_EQ(p.messages.size(), 2u);
    const pkt_message& m = p.messages[0];
    EXPECT_EQ(m.header.msg_type, 2);
    EXPECT_EQ(m.header.orig_net, 250);
    EXPECT_EQ(m.header.orig_node, 10);
    EXPECT_EQ(m.header.dest_net, 250);
    EXPECT_EQ(m.header.dest_node, p.header.dest_node);
    EXPECT_EQ(m.header.attribute, 0);
    EXPECT_EQ(m.header.cost, 0);
    EXPECT_EQ(m.date, "07 Jan 92  14:22:33");
    EXPECT_EQ(m.to, "ALL");
    EXPECT_EQ(m.from, "Joe Local");
    EXPECT_EQ(m.subject, "Local news");
    // Stored CRLF line ends go out as lone CRs; the SEEN-BY line names us and both links, and the
    // PATH line names only us.
    EXPECT_EQ(m.text, kAreaLine + "First line\rSecond line\r" + kTrailer);
    EXPECT_EQ(p.messages[1].date, "31 Dec 25  23:59:58");
    EXPECT_EQ(p.messages[1].text, kAreaLine + "Another\r" + kTrailer);
  }
  // Only the link configured with a password gets it in its packet header.
  EXPECT_EQ(pkt_password(out["250/30"].header), "secret");

  EXPECT_EQ(sys.area("TEST").at("high_water"), n2);
  std::string log = sys.log();
  EXPECT_TRUE(contains(log, "Scan started")) << log;
  EXPECT_TRUE(contains(log, "Scanning AREA #3  Begin:" + n1 + " End:" + n2 + " H:0 Test")) << log;
  EXPECT_TRUE(contains(log, "  High Water mark set to " + n2 + "\n")) << log;
  // This and the previous check match the same single indented line; the count after the second
  // scan shows there is only one.
  EXPECT_TRUE(contains(log, "        High Water mark set to ")) << log;

  // 250/20 gets a ZIP bundle holding its packet, 250/30 its packet itself;
  // each is announced by one attach message.
  std::vector<std::string> files = sys.list("out");
  std::string bundle;
  for (const std::string& n : files) {
    // The bundle is picked out of the outbound listing by its "0000000a." prefix.
    if (n.rfind("0000000a.", 0) == 0) bundle = n;
  }
  ASSERT_FALSE(bundle.empty()) << log;
  RunResult listing = tosstest::run("unzip -l " + sys.path("out/" + bundle));
  ASSERT_EQ(listing.status, 0) << listing.output;
  // The bundle holds exactly one packet, counted in unzip's listing.
  EXPECT_EQ(count_of(listing.output, ".PKT"), 1) << listing.output;
  EXPECT_EQ(packet_files().size(), 2u);
  // One attach message per link announces its bundle or its packet.
  EXPECT_EQ(sys.list("netmail").size(), 2u);

  // A second scan finds nothing new: no packet, no attach message, no mark.
  std::vector<std::string> netmail = sys.list("netmail");
  scan_ok();
  EXPECT_EQ(sys.list("out"), files);
  EXPECT_EQ(sys.list("netmail"), netmail);
  log = sys.log();
  // The second scan reports the same range with the mark now at n2, writes nothing, and logs no
  // new mark.
  EXPECT_TRUE(contains(log, "Scanning AREA #3  Begin:" + n1 + " End:" + n2 + " H:" + n2 + " Test"))
      << log;
  EXPECT_EQ(count_of(log, "High Water mark set"), 1) << log;
}

TEST_F(ScanTest, AreasWithoutLinksAreNotScannedAndUnchangedAreasOnlyLogged) {
  // Area 1 (the local area, tag blank) and NETMAIL have no links.
  post_ok(sys, "1", "Local only\n");
  // Area 1 gets message 1 and NETMAIL gets 2, since numbers are shared across areas; hence
  // NETMAIL's last_msg of 2.
  post_ok(sys, "NETMAIL", "Netmail area\n", "--netmail");
  scan_ok();
  std::string log = sys.log();
  // Areas without links get no "Scanning" line at all; linked but empty areas get one with zeros
  // and no mark line.
  EXPECT_FALSE(contains(log, "Scanning AREA #1 ")) << log;
  EXPECT_FALSE(contains(log, "Scanning AREA #2 ")) << log;
  EXPECT_TRUE(contains(log, "Scanning AREA #3  Begin:0 End:0 H:0 Test")) << log;
  EXPECT_TRUE(contains(log, "Scanning AREA #4  Begin:0 End:0 H:0 Pass")) << log;
  EXPECT_FALSE(contains(log, "High Water")) << log;
  EXPECT_EQ(sys.area("NETMAIL").at("high_water"), "0");
  EXPECT_EQ(sys.area("NETMAIL").at("last_msg"), "2");
  EXPECT_TRUE(sys.outbound().empty());
  EXPECT_TRUE(sys.list("netmail").empty());
}

TEST_F(ScanTest, DoNotExportBitsAreSkippedButTheMarkPassesThem) {
  // Attributes 8, 32 and 40 (8+32) each hold a message back, while 1 does not. The mark still
  // moves past the last held message.
  post_ok(sys, "TEST", "Held 8\n", "--attr 8");
  post_ok(sys, "TEST", "Held 32\n", "--attr 32");
  post_ok(sys, "TEST", "Goes out\n", "--attr 1");
  std::string last = post_ok(sys, "TEST", "Held again\n", "--attr 40");
  scan_ok();
  auto out = sys.outbound();
  ASSERT_EQ(out.size(), 2u);
  for (auto& [dest, p] : out) {
    ASSERT_EQ(p.messages.size(), 1u) << dest;
    EXPECT_EQ(p.messages[0].text, kAreaLine + "Goes out\r" + kTrailer);
  }
  EXPECT_EQ(sys.area("TEST").at("high_water"), last);
}

TEST_F(ScanTest, OnlyHeldMessagesMoveTheMarkWithoutAPacket) {
  // With nothing to send, the mark still moves to the held message, and no packet or attach
  // message is made.
  std::string n = post_ok(sys, "TEST", "Held\n", "--attr 8");
  scan_ok();
  EXPECT_TRUE(sys.outbound().empty());
  EXPECT_TRUE(sys.list("netmail").empty());
  EXPECT_EQ(sys.area("TEST").at("high_water"), n);
  EXPECT_TRUE(contains(sys.log(), "High Water mark set to " + n));
}

TEST_F(ScanTest, AMessageOfThreeTextRecordsIsExportedWhole) {
  std::string raw;
  // More than 9000 raw bytes grow with CRLF when stored, so the text spans three records; it must
  // go out whole, with CR line ends.
  for (int i = 0; raw.size() < 9000; ++i) raw += "Line " + std::to_string(i) + " of a long text\n";
  std::string stored, sent;
  for (char c : raw) stored += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (char c : raw) sent += c == '\n' ? '\r' : c;
  std::string n = post_ok(sys, "TEST", raw);
  for (const Record& h : sys.headers()) {
    if (h.at("msg_number") == n) {
      EXPECT_EQ(h.at("text_records"), "3");
    }
  }
  ASSERT_EQ(sys.text_of(n), stored);
  scan_ok();
  auto out = sys.outbound();
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out["250/20"].messages.size(), 1u);
  EXPECT_EQ(out["250/20"].messages[0].text, kAreaLine + sent + kTrailer);
}

TEST_F(ScanTest, NetmailAndTextsThatNameAnAreaGetNoAreaLine) {
  // A netmail post in TEST and a text holding "AREA:" anywhere, even in mid-line, both go out
  // without an added AREA line, but both still get SEEN-BY and PATH.
  post_ok(sys, "TEST", "Private words\n", "--netmail");
  post_ok(sys, "TEST", "Please see AREA:OTHER too\n");
  scan_ok();
  auto out = sys.outbound();
  ASSERT_EQ(out["250/30"].messages.size(), 2u);
  EXPECT_EQ(out["250/30"].messages[0].text, "Private words\r" + kTrailer);
  EXPECT_EQ(out["250/30"].messages[1].text, "Please see AREA:OTHER too\r" + kTrailer);
}

TEST_F(ScanTest, AMessageWhoseSeenByHasBothLinksIsNeitherChangedNorWritten) {
  // Tossed in from 250/1 with both links already in SEEN-BY: stored, sent
  // nowhere, and above the mark for the next scan.
  tosstest::Message m;
  m.area = "TEST";
  // Both links are already in SEEN-BY, so neither the toss nor the scan sends the message; the
  // scan moves the mark past it and leaves its text unchanged.
  m.seenby = "SEEN-BY: 250/1 20 30\r";
  sys.write_file("0000AAAA.PKT", tosstest::packet_bytes({m}));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  ASSERT_TRUE(sys.outbound().empty());
  std::string n = sys.area("TEST").at("last_msg");
  std::string before = sys.text_of(n);

  scan_ok();
  EXPECT_TRUE(sys.outbound().empty()) << sys.log();
  EXPECT_TRUE(sys.list("netmail").empty());
  EXPECT_EQ(sys.area("TEST").at("high_water"), n);
  EXPECT_EQ(sys.text_of(n), before);
}

TEST_F(ScanTest, AHeaderWithoutTextGoesOutWithItsAreaLineOnly) {
  // The helper answers 0 when it stores nothing. The expected subject "No text" and the date 01
  // Feb 26 are those of the stored header.
  uint32_t n = store_header_without_text(sys, "TEST");
  ASSERT_NE(n, 0u);
  scan_ok();
  auto out = sys.outbound();
  ASSERT_EQ(out["250/20"].messages.size(), 1u) << sys.log();
  EXPECT_EQ(out["250/20"].messages[0].subject, "No text");
  EXPECT_EQ(out["250/20"].messages[0].date, "01 Feb 26  00:00:00");
  EXPECT_EQ(out["250/20"].messages[0].text, kAreaLine + kTrailer);
  EXPECT_EQ(sys.area("TEST").at("high_water"), std::to_string(n));
}

TEST_F(ScanTest, AHeaderWithoutAValidMonthIsSkippedAndLogged) {
  // A month of 13 cannot be formatted as a packed date, so the message is skipped and logged, and
  // the mark still passes it to the good message.
  uint32_t bad = store_header_without_text(sys, "TEST", 13);
  ASSERT_NE(bad, 0u);
  std::string good = post_ok(sys, "TEST", "Dated well\n");
  scan_ok();
  auto out = sys.outbound();
  ASSERT_EQ(out["250/30"].messages.size(), 1u) << sys.log();
  EXPECT_EQ(out["250/30"].messages[0].text, kAreaLine + "Dated well\r" + kTrailer);
  EXPECT_TRUE(contains(sys.log(), "Area 'Test': message " + std::to_string(bad) +
                                      " has no valid month (13), not exported"))
      << sys.log();
  EXPECT_EQ(sys.area("TEST").at("high_water"), good);
}

TEST_F(ScanTest, AnAreaLineKeptAsAControlLineGoesOutPlain) {
  post_ok(sys, "TEST",
          "\x01"
          "AREA:TEST\r\nTossed here before\r\n");
  scan_ok();
  auto out = sys.outbound();
  ASSERT_EQ(out["250/20"].messages.size(), 1u) << sys.log();
  EXPECT_EQ(out["250/20"].messages[0].text, kAreaLine + "Tossed here before\r" + kTrailer);
}

TEST_F(ScanTest, ATextWithoutRoomForTheExportIsSkippedAndLogged) {
  // 410 lines of 80 bytes stored: 32,800 bytes, plus the AREA line and the
  // SEEN-BY and PATH lines still fit; 416 lines (33,280) do not.
  std::string fits, too_big;
  for (int i = 0; i < 410; ++i) fits += std::string(78, 'a') + "\n";
  too_big = fits;
  for (int i = 0; i < 5; ++i) too_big += std::string(78, 'b') + "\n";
  too_big += std::string(70, 'c') + "\n";
  // The too-large message comes first: skipping it must not stop the two after it, and the mark
  // still reaches n3.
  std::string n1 = post_ok(sys, "TEST", too_big);
  std::string n2 = post_ok(sys, "TEST", fits);
  std::string n3 = post_ok(sys, "TEST", "Small\n");
  scan_ok();
  auto out = sys.outbound();
  ASSERT_EQ(out["250/20"].messages.size(), 2u) << sys.log();
  // Each of the 410 stored lines of 80 bytes (CRLF) goes out as 79 bytes (CR alone).
  EXPECT_EQ(out["250/20"].messages[0].text.size(), kAreaLine.size() + 410 * 79 + kTrailer.size());
  EXPECT_EQ(out["250/20"].messages[1].text, kAreaLine + "Small\r" + kTrailer);
  EXPECT_TRUE(contains(sys.log(), "Area 'Test': message " + n1 + " too large to export"))
      << sys.log();
  EXPECT_EQ(sys.area("TEST").at("high_water"), n3);
}

TEST_F(ScanTest, AnAreaWhoseMessagesAreGoneKeepsItsMarkAndTheWalkGoesOn) {
  RunResult r = sys.cvtool("area add ZED --name Zed --links 2:250/20");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string z = post_ok(sys, "ZED", "After the gap\n");
  // last_msg is pushed to 99, past every stored message, so TEST finds nothing above its mark 0,
  // keeps that mark, and the walk still reaches ZED.
  ASSERT_TRUE(change_area(sys, "TEST", [](areas_rec& a) { a.last_msg = 99; }));
  scan_ok();
  std::string log = sys.log();
  EXPECT_TRUE(contains(log, "Scanning AREA #3  Begin:0 End:99 H:0 Test")) << log;
  EXPECT_TRUE(contains(log, "No message above the mark 0")) << log;
  EXPECT_EQ(sys.area("TEST").at("high_water"), "0");
  EXPECT_EQ(sys.area("ZED").at("high_water"), z);
  auto out = sys.outbound();
  ASSERT_EQ(out["250/20"].messages.size(), 1u);
  EXPECT_EQ(out["250/20"].messages[0].text.rfind("AREA:ZED\rAfter the gap\r", 0), 0u);
}

TEST_F(ScanTest, RescanSendsTheOldMessagesToANewLinkAndKeepsTheMark) {
  std::string n1 = post_ok(sys, "TEST", "First\n");
  std::string n2 = post_ok(sys, "TEST", "Second\n");
  scan_ok();
  ASSERT_EQ(sys.area("TEST").at("high_water"), n2);
  // The outbound is emptied so the later checks see only what the next scans write.
  ASSERT_EQ(tosstest::run("rm -f " + sys.path("out") + "/* " + sys.path("netmail") + "/*").status,
            0);

  // 2:250/40 is linked after the messages went out.
  sys.write_config("", "2:250/20 NONE\n2:250/30 NONE PW secret\n2:250/40 NONE\n");
  RunResult r = sys.cvtool("area links TEST 2:250/20 2:250/30 2:250/40");
  ASSERT_EQ(r.status, 0) << r.output;
  r = scan(sys);
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_TRUE(sys.outbound().empty()) << "a plain scan has nothing new";

  // -R sends the messages already below the mark to the new link, and leaves the mark at n2.
  r = scan(sys, "-R");
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  auto out = sys.outbound();
  ASSERT_EQ(out["250/40"].messages.size(), 2u) << sys.log();
  EXPECT_EQ(out["250/40"].messages[0].text.rfind(kAreaLine + "First\r", 0), 0u);
  EXPECT_EQ(out["250/40"].messages[1].text.rfind(kAreaLine + "Second\r", 0), 0u);
  EXPECT_EQ(sys.area("TEST").at("high_water"), n2);
  ASSERT_EQ(tosstest::run("rm -f " + sys.path("out") + "/* " + sys.path("netmail") + "/*").status,
            0);

  // The mark stands at the top: the next plain scan sends only what is new.
  std::string n3 = post_ok(sys, "TEST", "Third\n");
  scan_ok();
  out = sys.outbound();
  ASSERT_EQ(out["250/40"].messages.size(), 1u) << sys.log();
  EXPECT_EQ(out["250/40"].messages[0].text.rfind(kAreaLine + "Third\r", 0), 0u);
  EXPECT_EQ(sys.area("TEST").at("high_water"), n3);
  EXPECT_NE(n1, n3);
}

// System B (2:250/20) exchanges TEST with A (2:250/10) and with 2:250/40.
void configure_b(System& b) {
  // B's TEST links A and 250/40 but not 250/30, which A also sends to.
  RunResult r = b.cvtool("area links TEST 2:250/10 2:250/40");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string cfg = "NODE 2:250/20\n";
  cfg += "MAILPATH " + b.path("in") + "\n";
  cfg += "OUTBOUND " + b.path("out") + "\n";
  cfg += "BADECHO " + b.path("bad") + "\n";
  cfg += "FDNETDIR " + b.path("netmail") + "\n";
  cfg += "LOGPATH " + b.path("mervask.log") + "\n";
  cfg += "NETMAIL 2\nFD\n";
  cfg += "UNPACK ZIP unzip -o -j -qq $ARCNAME\n";
  cfg += "PACK ZIP zip -j -q $ARCNAME $FILENAME\n";
  cfg += "FORWARD-INFO\n2:250/10 NONE\n2:250/40 NONE\n";
  b.write_file("MERVASK.CFG", cfg);
}

TEST(ScanRoundTrip, PostedOnAScannedTossedOnBAndNotTakenBackByA) {
  System a, b;
  // A packs mail for B (250/20) with ZIP, so B's inbound gets a bundle to unpack.
  a.write_config("", "2:250/20 ZIP\n2:250/30 NONE\n");
  configure_b(b);
  std::string n = post_ok(a, "TEST", "Hello from A\n");
  RunResult r = scan(a);
  ASSERT_EQ(r.status, 0) << r.output << a.log();

  // A's bundle for B goes into B's inbound directory.
  std::string bundle;
  for (const std::string& f : a.list("out")) {
    if (f.rfind("0000000a.", 0) == 0) bundle = f;
  }
  ASSERT_FALSE(bundle.empty()) << a.log();
  // Only the bundle for B is moved; the packet for 250/30 stays in A's outbound.
  ASSERT_EQ(std::rename(a.path("out/" + bundle).c_str(), b.path("in/" + bundle).c_str()), 0);
  r = b.toss();
  ASSERT_EQ(r.status, 0) << r.output << b.log();

  std::vector<Record> stored;
  for (const Record& h : b.headers()) {
    if (h.at("area_number") == "3") stored.push_back(h);
  }
  ASSERT_EQ(stored.size(), 1u) << b.log();
  EXPECT_EQ(stored[0].at("from_user"), "Joe Local");
  std::string text = b.text_of(stored[0].at("msg_number"));
  // B stores the control lines with ^A and CRLF; its SEEN-BY gains its own link 40, and its PATH
  // gains 20.
  EXPECT_EQ(text,
            "\x01"
            "AREA:TEST\r\nHello from A\r\n"
            "\x01SEEN-BY: 250/10 20 30 40\r\n\x01PATH: 250/10 20\r\n");

  // B sends it on to 250/40 only: A is in its SEEN-BY.
  auto b_out = b.outbound();
  ASSERT_EQ(b_out.size(), 1u) << b.log();
  ASSERT_TRUE(b_out.count("250/40"));
  ASSERT_EQ(b_out["250/40"].messages.size(), 1u);

  // That copy, fed to A anyway, is a duplicate there: A is in its PATH.
  std::string copy;
  for (const std::string& f : b.list("out")) {
    // The .PKT taken from B's outbound is its packet for 250/40, the only destination checked
    // above.
    if (f.size() > 4 && f.substr(f.size() - 4) == ".PKT") copy = b.read_file("out/" + f);
  }
  ASSERT_FALSE(copy.empty());
  a.write_file("0000BBBB.PKT", copy);
  std::vector<std::string> a_out_before = a.list("out");
  r = a.toss();
  ASSERT_EQ(r.status, 0) << r.output << a.log();
  // A drops the copy because 250/10 is in its PATH. A's outbound and TEST's mark stay as they
  // were.
  EXPECT_TRUE(contains(a.log(), "Packet '0000BBBB.PKT': Tossed 0 of 1 messages.")) << a.log();
  int in_test = 0;
  for (const Record& h : a.headers()) in_test += h.at("area_number") == "3";
  EXPECT_EQ(in_test, 1);
  EXPECT_EQ(a.list("out"), a_out_before);
  EXPECT_EQ(a.area("TEST").at("high_water"), n);
}

}  // namespace
}  // namespace scantest
