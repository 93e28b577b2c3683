// Where local netmail goes: the addresses its kludge lines name, and the node
// a packet for it is written to.
//
// The rule. Netmail for a node (a point counts as its boss node) that has a
// forward-node line of its own goes to that node directly. Otherwise the
// ROUTE lines of MERVASK.CFG are tried in the order given:
//
//   ROUTE <via Z:N/F> <pattern> [<pattern>...]
//
// with patterns "Z:N/F", "Z:N/*", "Z:*" or "*"; the first line with a
// matching pattern whose via node has a forward-node line wins. Netmail that
// no rule reaches has no route: it stays unsent and is logged.
//
// Layer: fidonet/ includes base/ only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct net_address {
  int zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const net_address&) const = default;
};

// "Z:N/F" or "Z:N/F.P" (numbers 0..65535, zone at least 1); nullopt otherwise.
std::optional<net_address> parse_net_address(std::string_view text);
// "Z:N/F", with ".P" when point is not 0.
std::string net_address_text(const net_address& a);

// -1 stands for any number.
struct route_pattern {
  int zone = -1, net = -1, node = -1;
};
struct route_rule {
  net_address via;
  std::vector<route_pattern> patterns;
};

// The value of a ROUTE line (the words after the keyword); nullopt with error
// set when the via address or a pattern does not read or no pattern is given.
std::optional<route_rule> parse_route(std::string_view value, std::string& error);

// The node the packet for dest goes to, by the rule above; has_line answers
// whether a node (point 0) has a forward-node line. nullopt: no route.
std::optional<net_address> next_hop(const net_address& dest, const std::vector<route_rule>& rules,
                                    const std::function<bool(const net_address&)>& has_line);

// The addresses a netmail text (lines ended by CR or CR LF) names in its
// kludge lines: "\x01INTL <dest Z:N/F> <orig Z:N/F>" with the points of
// "\x01TOPT <n>" and "\x01FMPT <n>". nullopt when there is no INTL line that
// reads.
struct netmail_addresses {
  net_address dest, orig;
};
std::optional<netmail_addresses> read_netmail_addresses(std::string_view text);
