// The state of the run's outbound journal (outjournal.h), kept apart so the
// packet list (packets.h), which holds it, and the journal, which walks that
// list, do not include each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum bad_state : uint8_t { kBadClosed = 0, kBadOpened = 1, kBadCreated = 2 };
struct bad_entry {
  std::string path;  // absolute
  uint64_t ino = 0;
  uint64_t length = 0;
  uint8_t state = kBadClosed;
};

// The run's journal as it stands; it lives with the run's outbound packets
// (packets.h), whose lengths it records.
struct outbound_journal {
  int fd = -1;       // open, locked, appending; -1 before the first record and after the end
  std::string path;  // its path (or the one that could not be created)
  int64_t size = 0;  // bytes of whole records written
  bool failure_logged = false;
  bool adopted = false;    // adopt_leftover_packets has run
  bool new_names = false;  // files created since the outbound directory was last synced
  // Power loss is guarded at most a sync interval after a commit (above).
  std::chrono::steady_clock::time_point last_sync = std::chrono::steady_clock::now();
  std::vector<bad_entry> bad_closed;  // bad packets closed since the last record
};
