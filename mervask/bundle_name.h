// Bundle names: the day rules of the outbound's mail archives, shared by the
// attach-message and the flow-file hand-over.
#pragma once

#include <cstdint>
#include <string>

// Bundle counters per node and weekday: 1..9, then a..f.
inline constexpr int kBundleCounterMax = 15;

// The bundle name of the try counter (1..15): "%04x%04x.%s%d" for 1, then
// "%04x%04x.%s%x", of the net and node differences as unsigned 16-bit numbers
// and days[weekday].
std::string bundle_name(int16_t dest_net, int16_t dest_node, int16_t own_net, int16_t own_node,
                        int weekday, int counter);

// The first bundle name for the node and weekday that no file in dir has
// (names compared case-blind). When all 15 are taken the last one is answered
// and *all_taken is set (when given), so the packet joins that bundle.
std::string free_bundle_name(const std::string& dir, int16_t dest_net, int16_t dest_node,
                             int16_t own_net, int16_t own_node, int weekday,
                             bool* all_taken = nullptr);
