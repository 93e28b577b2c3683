#include "mervask/flavour.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <tuple>

namespace {

constexpr flavour kAllFlavours[4] = {flavour::normal, flavour::crash, flavour::hold,
                                     flavour::direct};

using address_key = std::tuple<int, int, int>;

std::map<address_key, flavour>& flavours() {
  static std::map<address_key, flavour> map;
  return map;
}

}  // namespace

std::optional<flavour> flavour_of_word(std::string_view word) {
  static constexpr const char* kWords[4] = {"NORMAL", "CRASH", "HOLD", "DIRECT"};
  for (int i = 0; i < 4; ++i) {
    if (word.size() == std::strlen(kWords[i]) &&
        strncasecmp(word.data(), kWords[i], word.size()) == 0)
      return kAllFlavours[i];
  }
  return std::nullopt;
}

void clear_node_flavours() {
  flavours().clear();
}

void set_node_flavour(int zone, int net, int node, flavour f) {
  flavours().emplace(address_key{zone, net, node}, f);
}

flavour node_flavour(int zone, int net, int node, int binkley_type) {
  const auto& map = flavours();
  if (auto it = map.find({zone, net, node}); it != map.end()) return it->second;
  if (auto it = map.find({0, 0, 0}); it != map.end()) return it->second;
  return binkley_type == 0 ? flavour::normal : flavour::hold;
}
