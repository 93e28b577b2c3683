// End to end: local netmail by `cvtool post --netmail --to-addr`, sent by the
// real `mervask SCAN` to its node or through a ROUTE, marked sent, and left
// unsent (and logged) when nothing reaches it.
#include <gtest/gtest.h>

#include <string>

#include "fidonet/netroute.h"
#include "platform/dos/dos.h"
#include "tests/scan/scan_helpers.h"

namespace scantest {
namespace {

// Posts netmail to to_addr in NETMAIL; answers the new message's number.
std::string post_netmail(const System& sys, const std::string& to_addr, const std::string& subject,
                         const std::string& extra = "") {
  // The body file is rewritten on every call, so each posted message gets the same text; its
  // quoted path goes last as the text source.
  sys.write_file("net.txt", "Private words\n");
  RunResult r =
      sys.cvtool("post --area NETMAIL --netmail --to-addr " + to_addr +
                 " --from 'Joe Local' --to 'Jane Far' --subject " + dos::shell_quote(subject) +
                 " " + extra + " " + dos::shell_quote(sys.path("net.txt")));
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string lead = "message ";
  // The number is cut out of cvtool's report, for example "message 12 posted in area 2 (NETMAIL)"
  // gives "12". If "message " is missing, the result is "" and the callers' checks for an empty
  // number catch it.
  std::size_t at = r.output.find(lead);
  if (at == std::string::npos) return "";
  // When no space follows the number, find returns npos, the length wraps to a huge value, and
  // substr simply takes the rest of the output.
  return r.output.substr(at + lead.size(), r.output.find(' ', at + lead.size()) - at - lead.size());
}

// Walks every stored header for the one with that message number. It answers an empty Record when
// none matches, so callers index a Record that holds no fields.
Record header_of(const System& sys, const std::string& number) {
  for (const Record& h : sys.headers()) {
    if (h.at("msg_number") == number) return h;
  }
  return {};
}

// Empties both the packet directory and the attach-message directory, so the next outbound() shows
// only what a later scan writes. An ASSERT failure here only returns from this helper, not from
// the test.
void clear_outbound(const System& sys) {
  ASSERT_EQ(tosstest::run("rm -f " + sys.path("out") + "/* " + sys.path("netmail") + "/*").status,
            0);
}

TEST(NetmailOut, PostedNetmailCarriesItsKludges) {
  System sys;
  sys.write_config();
  // Both ends are points here: the INTL line must carry the two node addresses without points,
  // FMPT and TOPT carry the points 3 and 5, and MSGID carries the full origin 2:250/10.3.
  std::string n = post_netmail(sys, "2:250/20.5", "To a point", "--address 2:250/10.3");
  std::string text = sys.text_of(n);
  // rfind with position 0 checks that the text starts with exactly these kludges, in this order.
  EXPECT_EQ(text.rfind("\x01INTL 2:250/20 2:250/10\r\n\x01"
                       "FMPT 3\r\n\x01TOPT 5\r\n\x01MSGID: 2:250/10.3 ",
                       0),
            0u)
      << text;
  EXPECT_TRUE(contains(text, "\r\nPrivate words\r\n")) << text;
  // Attribute 2 is the netmail bit alone; the sent bit is added only when a scan sends the
  // message, which gives 10 below.
  EXPECT_EQ(header_of(sys, n).at("msg_attr"), "2");

  // --to-addr is refused without --netmail, and an address without "/node" is refused too; both
  // fail with a non-zero status.
  RunResult r = sys.cvtool("post --area NETMAIL --to-addr 2:250/20 --from a --to b --subject c");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.output, "--to-addr is for --netmail")) << r.output;
  r = sys.cvtool("post --area NETMAIL --netmail --to-addr 2:250 --from a --to b --subject c");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.output, "is not an address Z:N/F[.P]")) << r.output;
}

TEST(NetmailOut, SentToItsNodeOrThroughARouteOnceAndMarkedSent) {
  struct Case {
    const char* to_addr;
    const char* packet_for;  // the node whose packet gets it
    const char* kludge;      // a line the text must hold
  } cases[] = {
      {"2:250/20", "250/20", "\x01INTL 2:250/20 2:250/10\r"},
      {"2:250/20.5", "250/20", "\x01TOPT 5\r"},
      {"2:999/1", "250/30", "\x01INTL 2:999/1 2:250/10\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to_addr);
    System sys;
    sys.write_config("ROUTE 2:250/40 2:999/*\nROUTE 2:250/30 2:999/*\n");
    std::string n = post_netmail(sys, c.to_addr, "Net");
    ASSERT_FALSE(n.empty());
    RunResult r = scan(sys);
    ASSERT_EQ(r.status, 0) << r.output << sys.log();
    auto out = sys.outbound();
    // Exactly one packet shows that the message went to a single hop: the node itself, its boss
    // for a point, or the route's node.
    ASSERT_EQ(out.size(), 1u) << sys.log();
    ASSERT_EQ(out[c.packet_for].messages.size(), 1u) << sys.log();
    const auto& m = out[c.packet_for].messages[0];
    auto dest = parse_net_address(c.to_addr);
    // The packed message header names the final destination, not the hop whose packet carries it.
    EXPECT_EQ(m.header.dest_net, dest->net);  // the final node, also when routed
    EXPECT_EQ(m.header.dest_node, dest->node);
    EXPECT_EQ(m.to, "JANE FAR");
    EXPECT_TRUE(contains(m.text, c.kludge)) << m.text;
    EXPECT_TRUE(contains(m.text, "Private words\r")) << m.text;
    EXPECT_FALSE(contains(m.text, "AREA:")) << m.text;
    EXPECT_FALSE(contains(m.text, "SEEN-BY")) << m.text;
    // 10 = 2 (netmail) + 8 (sent). The second scan below relies on this bit to send nothing.
    EXPECT_EQ(header_of(sys, n).at("msg_attr"), "10");  // netmail + sent

    clear_outbound(sys);
    r = scan(sys);
    ASSERT_EQ(r.status, 0) << r.output << sys.log();
    EXPECT_TRUE(sys.outbound().empty()) << "sent once";
  }
}

TEST(NetmailOut, WithoutARouteItStaysUnsentUntilOneReachesIt) {
  System sys;
  sys.write_config();
  // Zone 3 has no forward-node line, and the default config has no ROUTE, so nothing reaches this
  // address.
  std::string n = post_netmail(sys, "3:1/1", "Far away");
  RunResult r = scan(sys);
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_TRUE(sys.outbound().empty());
  EXPECT_TRUE(contains(sys.log(), "Netmail #" + n +
                                      " to 3:1/1: no forward-node line or ROUTE reaches it, "
                                      "left unsent"))
      << sys.log();
  // The attribute stays 2, without the sent bit, so a later scan tries the message again.
  EXPECT_EQ(header_of(sys, n).at("msg_attr"), "2");

  // A "*" pattern matches any address, so after this config change the same unsent message leaves
  // through 250/20.
  sys.write_config("ROUTE 2:250/20 *\n");
  r = scan(sys);
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  auto out = sys.outbound();
  ASSERT_EQ(out["250/20"].messages.size(), 1u) << sys.log();
  EXPECT_EQ(header_of(sys, n).at("msg_attr"), "10");
}

TEST(NetmailOut, NetmailTossedInIsNotSentOn) {
  System sys;
  sys.write_config();
  tosstest::Message m;
  // An empty area makes the packed message netmail. Its INTL line names our own node 2:250/10 as
  // the destination, so it arrives as tossed mail, not as a local post.
  m.area = "";
  m.body = "\x01INTL 2:250/10 2:250/1\rFor us\r";
  m.seenby = m.path = "";
  sys.write_file("00000001.PKT", tosstest::packet_bytes({m}));
  ASSERT_EQ(sys.toss().status, 0) << sys.log();
  // Anything the toss wrote is cleared, so an empty outbound afterwards is the scan's doing alone.
  clear_outbound(sys);
  RunResult r = scan(sys);
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_TRUE(sys.outbound().empty()) << sys.log();
}

TEST(NetmailOut, ABadRouteLineStopsTheRun) {
  System sys;
  // "nowhere" is no address pattern; the run must end non-zero, and the complaint may appear on
  // the screen or in the log.
  sys.write_config("ROUTE 2:250/20 nowhere\n");
  RunResult r = scan(sys);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.output + sys.log(), "Bad route")) << r.output << sys.log();
}

}  // namespace
}  // namespace scantest
