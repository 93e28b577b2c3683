// Where local netmail goes: addresses, ROUTE lines, the next hop and the
// kludge lines read back from a text.
#include "fidonet/netroute.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A failed parse is recorded through EXPECT, and a default-made address is returned, so the
// calling test keeps running.
net_address addr(const char* text) {
  auto a = parse_net_address(text);
  EXPECT_TRUE(a.has_value()) << text;
  return a.value_or(net_address{});
}

TEST(NetAddress, ReadsNodesAndPointsAndRefusesTheRest) {
  EXPECT_EQ(parse_net_address("2:250/20"), (net_address{2, 250, 20, 0}));
  EXPECT_EQ(parse_net_address("2:250/20.7"), (net_address{2, 250, 20, 7}));
  // The refused inputs are: an empty string, zone 0, a missing node, an empty node, a non-digit
  // node, a trailing dot, a trailing space, a net above 65535, and a missing zone.
  for (const char* bad : {"", "0:1/1", "2:250", "2:250/", "2:250/x", "2:250/20.", "2:250/20 ",
                          "2:65536/1", "250/20"}) {
    EXPECT_FALSE(parse_net_address(bad).has_value()) << bad;
  }
  // A point of 0 is left out of the text, so round trips give back the input.
  EXPECT_EQ(net_address_text(addr("2:250/20.7")), "2:250/20.7");
  EXPECT_EQ(net_address_text(addr("2:250/20")), "2:250/20");
}

TEST(Route, BadLinesAreRefused) {
  std::string error;
  // The refused lines are: no fields, a via address with no pattern, a point as the via address,
  // partial patterns, a non-address pattern, and a wildcard net with a fixed node.
  for (const char* bad : {"", "2:250/30", "2:250/30.1 *", "2:250/30 2:", "2:250/30 2:250",
                          "2:250/30 x", "2:250/30 2:*/1"}) {
    EXPECT_FALSE(parse_route(bad, error).has_value()) << bad;
  }
  // Runs of spaces between fields are accepted; the via address is not counted among the patterns.
  auto rule = parse_route("2:250/30  2:999/*  3:*", error);
  ASSERT_TRUE(rule.has_value()) << error;
  EXPECT_EQ(rule->via, addr("2:250/30"));
  EXPECT_EQ(rule->patterns.size(), 2u);
}

TEST(Route, NextHopIsTheNodeItselfElseTheFirstRouteWithALine) {
  std::set<std::string> lines = {"2:250/20", "2:250/30", "1:1/1"};
  // The lambda plays the part of the forward-node lines: only these three addresses have one.
  auto has_line = [&](const net_address& a) { return lines.count(net_address_text(a)) != 0; };
  std::string error;
  std::vector<route_rule> rules;
  for (const char* r : {"2:250/40 2:999/*", "2:250/30 2:999/* 3:*", "1:1/1 *"}) {
    rules.push_back(*parse_route(r, error));
  }
  struct Case {
    const char* dest;
    const char* hop;  // "" for no route
  } cases[] = {
      {"2:250/20", "2:250/20"},    // its own line
      {"2:250/20.5", "2:250/20"},  // a point goes to its boss
      {"2:999/1", "2:250/30"},     // 250/40 has no line: the next rule
      {"3:5/5.1", "2:250/30"},     // zone pattern
      {"4:1/1", "1:1/1"},          // default route
  };
  for (const Case& c : cases) {
    auto hop = next_hop(addr(c.dest), rules, has_line);
    ASSERT_TRUE(hop.has_value()) << c.dest;
    EXPECT_EQ(net_address_text(*hop), c.hop) << c.dest;
  }
  // Without the final "*" rule, zone 4 matches no pattern, so there is no hop.
  rules.pop_back();
  EXPECT_FALSE(next_hop(addr("4:1/1"), rules, has_line).has_value());
}

TEST(NetmailKludges, IntlWithPointsIsRead) {
  auto a = read_netmail_addresses(
      "\x01INTL 2:250/20 2:250/10\r\n\x01"
      "FMPT 3\r\n\x01TOPT 5\r\n\x01MSGID: 2:250/10.3 0000abcd\r\nHello\r\n");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->dest, (net_address{2, 250, 20, 5}));
  EXPECT_EQ(a->orig, (net_address{2, 250, 10, 3}));
  // INTL counts only as a ^A control line, and an INTL line that gives only one address is
  // refused.
  EXPECT_FALSE(read_netmail_addresses("Hello\r\nINTL 2:250/20 2:250/10\r\n").has_value());
  EXPECT_FALSE(read_netmail_addresses("\x01INTL 2:250/20\r").has_value());
}

}  // namespace
