/*
 * Holds one flavour per zone:net/node in a map built on first use; node_flavour tries the exact
 * address, then 0:0/0, then binkley_type.
 */
#include "mervask/flavour.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <tuple>

namespace {

using address_key = std::tuple<int, int, int>;

std::map<address_key, flavour>& flavours() {
  static std::map<address_key, flavour> map;
  return map;
}

}  // namespace

void clear_node_flavours() {
  flavours().clear();
}

void set_node_flavour(int zone, int net, int node, flavour f) {
  // emplace keeps an existing entry, so the first flavour set for an address wins.
  flavours().emplace(address_key{zone, net, node}, f);
}

flavour node_flavour(int zone, int net, int node, int binkley_type) {
  const auto& map = flavours();
  if (auto it = map.find({zone, net, node}); it != map.end()) return it->second;
  if (auto it = map.find({0, 0, 0}); it != map.end()) return it->second;
  return binkley_type == 0 ? flavour::normal : flavour::hold;
}
