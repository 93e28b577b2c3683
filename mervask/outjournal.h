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
// Records: "MVJR", payload length (u32), FNV-1a 64 of the payload (u64),
// payload; little-endian. Payload: version (u8, 1); the inbound packet's path
// length (u16, 0 for none), path, inode, size (u64 each), mtime in ns (i64);
// the entry count (u16), then per entry the packet name length (u8), name,
// inode and committed length (u64 each). A record cut short or failing its
// sum ends the journal: what follows it is not read.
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
// What stays open: a kill between the record manager's commit and the
// journal record (a few microseconds) leaves the inbound packet to be tossed
// again; its messages are then stored twice, though forwarded once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Takes over what interrupted runs left in outbound_path (above). Runs once
// per run; later calls do nothing. Never ends the program.
void adopt_leftover_packets();

// Creates the working packet path (O_EXCL) and locks it; answers the
// descriptor, or -1 with errno (EEXIST when the name is taken).
int create_working_packet(const std::string& path);

// After closepackets: deletes the run's journal, unless a packet kept its working name (its rename
// failed), which the next run then adopts. Runs by itself at the very end of the program (after the
// at-exit routines, endmervask among them).
void finish_outbound_journal();

struct journal_entry {
  std::string name;  // packet file name in outbound_path
  uint64_t ino = 0;
  uint64_t length = 0;
};
struct journal_contents {
  std::vector<journal_entry> entries;     // in the order written
  std::vector<inbound_identity> inbound;  // committed inbound packets
  int records = 0;                        // whole records read
};

// Parses a journal's bytes up to its end or its first bad record.
journal_contents read_journal(std::string_view bytes);

// One encoded record.
std::string encode_journal_record(const inbound_identity* inbound,
                                  const std::vector<journal_entry>& entries);
