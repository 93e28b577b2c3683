/*
 * Accumulates the run's counters in the global run_totals and formats them into one summary line.
 * Bundle paths are kept in a set, so each distinct path counts once.
 */
#include "mervask/run_summary.h"

#include <set>

namespace mervask {

run_totals_rec run_totals;

namespace {
std::set<std::string, std::less<>>& bundles_seen() {
  static std::set<std::string, std::less<>> seen;
  return seen;
}
}  // namespace

void add_packet_totals(uint32_t read, uint32_t stored, uint32_t duplicates, uint32_t bad,
                       uint32_t passthru) {
  run_totals.packets += 1;
  run_totals.messages += read;
  run_totals.stored += stored;
  run_totals.duplicates += duplicates;
  run_totals.bad += bad;
  // The sum is taken in 64 bits so the four 32-bit counters cannot overflow. For example, read 10,
  // stored 6, duplicates 1, bad 1 and passthru 0 give 8, so skipped rises by 2. A read at or below
  // the sum adds nothing.
  const uint64_t accounted = uint64_t{stored} + duplicates + bad + passthru;
  if (read > accounted) run_totals.skipped += read - static_cast<uint32_t>(accounted);
}

void note_bundle(std::string_view path) {
  if (bundles_seen().emplace(path).second) run_totals.bundles += 1;
}

std::string summary_line(const run_totals_rec& t, long seconds) {
  auto n = [](uint64_t v) { return std::to_string(v); };
  return "Summary: " + n(t.packets) + " packets, " + n(t.messages) + " messages tossed, " +
         n(t.stored) + " stored, " + n(t.forwarded) + " forwarded copies, " + n(t.duplicates) +
         " duplicates, " + n(t.bad) + " bad, " + n(t.skipped) + " skipped, " + n(t.bundles) +
         " bundles, " + n(t.attaches) + " attach messages, " +
         std::to_string(seconds < 0 ? 0 : seconds) + " seconds";
}

void reset_run_totals() {
  run_totals = run_totals_rec{};
  bundles_seen().clear();
}

}  // namespace mervask
