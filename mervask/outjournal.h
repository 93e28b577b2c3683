// The outbound journal: what keeps forwarded mail when a run is killed
// (SIGKILL, power loss) before it could close its outbound packets.
//
// A working packet ("*.$$$" in outbound_path) holds copies of committed work
// (inbound packets whose transaction ended, areas whose scan ended) followed,
// perhaps, by copies of work that was rolled back. After every committed
// transaction the run appends one record to its own journal file
// "MVxxxxxx.$$J" in outbound_path: the committed length of every packet that
// grew, and the inbound packet that was committed. The packet bytes are
// handed to the kernel before the record is written, the record before the
// inbound packet is deleted.
//
// What is guaranteed:
//   - a killed process (SIGKILL, crash): exactly the above. The page cache
//     outlives the process, so the next run sees every byte written before
//     the record and every record written before the deletion.
//   - power loss or a system crash: at most once a second (kSyncInterval), at
//     a commit, the packets that grew since the last sync, then the journal,
//     are fdatasync'd (names of new files first). Work committed within about
//     a second before the loss may lose its forwarded copies (a packet shorter
//     than its record is kept as it is; one without a durable record is
//     deleted) while its inbound packet is gone. The message base runs
//     synchronous=NORMAL and may lose the same commits; after the run the
//     closed packets and bundles are the system's to write back, as before.
//
// A record cut short or failing its sum ends the journal: what follows it is
// not read (record layouts below).
//
// Ownership is by flock: a run holds an exclusive lock on its journal and on
// each of its working packets while they are open. At the start of the next
// operation adopt_leftover_packets takes over every file nobody holds and no
// live run's journal names, one starting run at a time (a lock on the
// outbound directory):
//   - an inbound packet that a journal names as committed and that is still
//     there (same inode, size and time) is deleted, not tossed again;
//   - a working packet is cut back to the last committed length its journal
//     gives (same inode); with nothing committed beyond its header it is
//     deleted; otherwise it joins this run's packet list and closepackets
//     finishes, packs and announces it with the run's own packets; new copies
//     for its node are appended to it;
//   - the adopted lengths go into this run's journal, then the old journals
//     are deleted.
// A new packet or journal is locked right after it is created; when a starting
// run took it for a leftover in between, a new name is taken.
//
// Commit and record as one: the record of an inbound packet or a scanned area
// is written before the record manager's commit (journal_intent), with a
// proof the commit leaves in the message base (the last message number the
// packet stored, or the area's new high-water mark). Reading a journal, a
// record whose proof is not in the base was never committed and is passed
// over, so a kill between the record and the commit loses nothing and a kill
// right after the commit repeats nothing. A record without proof (a packet
// that stored nothing) stands.
//
// Bad-echo packets are kept the same way: when a bad packet is opened for an
// inbound packet, a record gives its length before (or that it is new); the
// packet's intent gives its length after. Adopting, a bad packet whose last
// standing record is the opening one is cut back to that length (a new one is
// deleted), so a retossed packet never writes its bad echoes twice.
//
// Records: "MVJR", payload length (u32), FNV-1a 64 of the payload (u64),
// payload; little-endian. Payload version 1: the inbound packet's path
// length (u16, 0 for none), path, inode, size (u64 each), mtime in ns (i64);
// the entry count (u16), then per entry the packet name length (u8), name,
// inode and committed length (u64 each). Version 2: the proof (kind u8: 0
// none, 1 message number, 2 area mark; two u32), then as version 1, then the
// bad-packet count (u16) and per bad packet its path length (u16), path,
// inode, length (u64 each) and state (u8: 0 closed, 1 opened, 2 created).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mervask/journal_state.h"

// An inbound packet as it was when its transaction committed.
struct inbound_identity {
  std::string path;  // absolute
  uint64_t ino = 0, size = 0;
  int64_t mtime_ns = 0;
};

// Fills id for the file name (relative to the current directory); false when
// it cannot be looked at.
bool inbound_identity_of(const char* name, inbound_identity& id);

// Records a committed transaction: every open packet is flushed, and the
// length of each that grew since the last record is recorded with inbound
// (nullptr for a scanned area); once a sync interval has passed, packets and
// journal are fdatasync'd first (above). Writes nothing when nothing grew and there is no inbound.
// A failure is logged (once) and the run goes on: the packets are still
// closed at its end; only a kill before then would lose their new copies.
void journal_commit(const inbound_identity* inbound);

// What a commit leaves in the message base, to tell afterwards whether it
// happened.
enum class proof_kind : uint8_t { none = 0, message = 1, area_mark = 2 };
struct commit_proof {
  proof_kind kind = proof_kind::none;
  uint32_t a = 0;  // message number, or area number
  uint32_t b = 0;  // the area's high-water mark
};

// As journal_commit, but called before the commit, with its proof, and with
// the bad packet closed since the last record (journal_bad_closed).
void journal_intent(const inbound_identity* inbound, const commit_proof& proof);

// A bad packet about to receive its first message of an inbound packet: its
// length before (start, as cut_back_bad would restore it) or that it was just
// created. Recorded at once.
void journal_bad_opened(const char* path, long start, bool created);
// The bad packet was closed whole at length; goes with the next intent.
void journal_bad_closed(const char* path, long length);

// Takes over what interrupted runs left in outbound_path (above). Runs once
// per run; later calls do nothing. Never ends the program.
void adopt_leftover_packets();

// Creates the working packet path (O_EXCL) and locks it; answers the
// descriptor, or -1 with errno (EEXIST when the name is taken).
int create_working_packet(const std::string& path);

// After closepackets: deletes the run's journal, unless a packet kept its
// working name (its rename failed), which the next run then adopts. main calls
// it as the program ends, after the end of the session (also after a fatal
// path), before the run lock goes. Does nothing without a journal.
void finish_outbound_journal();

struct journal_entry {
  std::string name;  // packet file name in outbound_path
  uint64_t ino = 0;
  uint64_t length = 0;
};
struct journal_record {
  commit_proof proof;
  std::optional<inbound_identity> inbound;
  std::vector<journal_entry> entries;
  std::vector<bad_entry> bad;
};
struct journal_contents {
  std::vector<journal_entry> entries;     // of every record, in the order written
  std::vector<inbound_identity> inbound;  // inbound packets of every record
  std::vector<journal_record> list;       // the records one by one
  int records = 0;                        // whole records read
};

// Parses a journal's bytes up to its end or its first bad record.
journal_contents read_journal(std::string_view bytes);

// One encoded record (version 1).
std::string encode_journal_record(const inbound_identity* inbound,
                                  const std::vector<journal_entry>& entries);
// One encoded record (version 2).
std::string encode_journal_record(const journal_record& record);
