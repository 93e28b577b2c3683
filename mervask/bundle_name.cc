/*
 * Forms the outbound bundle names of a node from its net and node differences to the own address,
 * the weekday, and a counter; free_bundle_name tries counters 1 to 15 in order.
 */
#include "mervask/bundle_name.h"

#include <cstdio>

#include "platform/dos/dos.h"

namespace {

constexpr const char* kDays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

}  // namespace

std::string bundle_name(int16_t dest_net, int16_t dest_node, int16_t own_net, int16_t own_node,
                        int weekday, int counter) {
  char name[16];
  // The differences wrap at 16 bits: destination node 10 with own node 50 gives -40, printed as
  // "ffd8".
  auto net_diff = static_cast<uint16_t>(dest_net - own_net);
  auto node_diff = static_cast<uint16_t>(dest_node - own_node);
  // The weekday is taken modulo 7 even when negative: -1 gives 6, so "SA".
  const char* day = kDays[(weekday % 7 + 7) % 7];
  // Destination 5020/100, own 5020/50, weekday 1, counter 1 gives "00000032.MO1"; counter 10 gives
  // "00000032.MOa", and only the low four bits of the counter show.
  std::snprintf(name, sizeof name, counter == 1 ? "%04x%04x.%s%d" : "%04x%04x.%s%x",
                static_cast<unsigned>(net_diff), static_cast<unsigned>(node_diff), day,
                static_cast<unsigned>(counter) & 0xF);
  return name;
}

std::string free_bundle_name(const std::string& dir, int16_t dest_net, int16_t dest_node,
                             int16_t own_net, int16_t own_node, int weekday, bool* all_taken) {
  if (all_taken) *all_taken = false;
  std::string name;
  for (int counter = 1; counter <= kBundleCounterMax; ++counter) {
    name = bundle_name(dest_net, dest_node, own_net, own_node, weekday, counter);
    if (!dos::exists_case_blind(dir + name)) return name;
  }
  if (all_taken) *all_taken = true;
  // Here name holds the counter-15 name.
  return name;
}
