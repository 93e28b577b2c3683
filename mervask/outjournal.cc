/*
 * Writes, reads and replays the outbound journal. After flushing its working packets, a run
 * appends framed records (magic, length, FNV-1a sum, payload) to its own locked journal file, and
 * fdatasyncs packets and journal at most once per kSyncInterval. At the start of an operation
 * adopt_leftover_packets holds a lock on the outbound directory and reads every journal no live
 * run holds. It passes over records whose proof is absent from the message base, restores bad
 * packets, deletes inbound packets already tossed, cuts working packets back to their recorded
 * length and adopts them, records those lengths, then deletes the old journals. All journal state
 * is the single out_packets().journal.
 */
#include "mervask/outjournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bfiles/areas.h"
#include "bfiles/header.h"
#include "fidonet/pkt.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/packets.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"

namespace {

// Every record starts with these bytes; read_journal stops at the first offset where they are
// missing.
constexpr char kMagic[4] = {'M', 'V', 'J', 'R'};
// Four magic bytes, a four-byte payload length and an eight-byte sum: 4 + 4 + 8 = 16.
constexpr std::size_t kFrameSize = 16;  // magic, length, sum
constexpr uint8_t kVersion = 1;
// A length field above 16 MiB is taken as damage and ends the reading.
constexpr uint32_t kMaxPayload = 16u << 20;

// Power loss is guarded at most this long after a commit (see the header).
constexpr auto kSyncInterval = std::chrono::seconds(1);

// The packet writer and this file share this one instance: descriptor, path, size, sync time and
// pending bad-packet entries.
outbound_journal& journal() {
  return out_packets().journal;
}

// File names are appended by plain concatenation, so a non-empty path must already end with its
// separator.
std::string outbound_dir() {
  return config().mailcfg.outbound_path;
}

// Lets one starting run at a time take over leftovers.
class dir_lock {
 public:
  // Opens the directory itself and waits for an exclusive flock, retrying when a signal
  // interrupts. If the open fails, no lock is held and adoption goes on without one.
  dir_lock() {
    std::string dir = outbound_dir();
    fd_ =
        platform::files().open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~dir_lock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
  }
  // A copy would close the same descriptor twice.
  dir_lock(const dir_lock&) = delete;
  dir_lock& operator=(const dir_lock&) = delete;

 private:
  int fd_ = -1;
};

// FNV-1a 64: each byte is XORed in, then the hash is multiplied by the prime; every frame carries
// this sum of its payload.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Appends the low `bytes` bytes of v, least significant first; put(out, 0x0102, 2) appends 0x02
// then 0x01. Callers cap lengths beforehand so they fit their field.
void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A cursor over little-endian fields. A short read clears ok and answers 0 or an empty string, so
// a caller can read a whole record and test ok once.
struct reader {
  std::string_view data;
  std::size_t at = 0;
  bool ok = true;
  uint64_t get(int bytes) {
    // Written as a subtraction so that at + bytes cannot overflow; at never passes data.size().
    if (data.size() - at < static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v |= static_cast<uint64_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    }
    at += static_cast<std::size_t>(bytes);
    return v;
  }
  std::string text(std::size_t n) {
    if (data.size() - at < n) {
      ok = false;
      return {};
    }
    std::string s(data.substr(at, n));
    at += n;
    return s;
  }
};

// Loops over short writes and retries on EINTR; a write of zero bytes counts as failure so the
// loop cannot spin.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = platform::files().write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads from the descriptor's current offset to end of file, retrying on EINTR.
bool read_all(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// True when path still names the file open as fd (it was not renamed or
// deleted between the search and the lock).
bool same_file(int fd, const std::string& path) {
  // The same file means the same device and the same inode.
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Opens path and takes its lock without waiting; -1 when it cannot be opened,
// is held by a live run, or went away meanwhile.
int open_unowned(const std::string& path) {
  // Without waiting (LOCK_NB), so a file a live run holds is skipped rather than waited for.
  int fd = platform::files().open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same_file(fd, path)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Locks a file just created, waiting for a starting run that may be looking
// at it; false when that run removed it meanwhile.
bool lock_and_check(int fd, const std::string& path) {
  // A file system without locks leaves the file unguarded, as it always was.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Creating and locking are two steps: a starting run may have unlinked the file in between, and
  // then path names nothing or another file.
  return same_file(fd, path);
}

// Makes the names of files created since the last call durable before a
// record names them.
void sync_new_names() {
  // new_names is set when a journal or working packet is created. Syncing the directory makes
  // those entries durable before a synced record names them.
  if (!journal().new_names) return;
  std::string dir = outbound_dir();
  int fd =
      platform::files().open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    platform::files().fsync(fd);
    ::close(fd);
  }
  journal().new_names = false;
}

// Only the first failure of the run is logged. errno must still hold its cause when this is
// called.
void journal_failed(const char* what) {
  if (journal().failure_logged) return;
  journal().failure_logged = true;
  logprintf("Outbound journal '%s': %s failed (%s); a run killed now would lose forwarded mail",
            journal().path.c_str(), what, std::strerror(errno));
}

// Creates this run's journal.
bool create_journal() {
  // Names start from the low 24 bits of the pid in hex and step by one, for up to 4096 tries. For
  // example, pid 0x1234 gives "MV001234.$$J", then "MV001235.$$J".
  const unsigned base = static_cast<unsigned>(::getpid());
  for (unsigned k = 0; k < 4096; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "MV%06x.$$J", (base + k) & 0xFFFFFFu);
    std::string path = outbound_dir() + name;
    int fd = platform::files().open(path.c_str(),
                                    O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Any other error ends the search; the path is kept so journal_failed can name it.
      if (errno == EEXIST) continue;
      journal().path = path;
      return false;
    }
    if (!lock_and_check(fd, path)) {
      ::close(fd);
      continue;
    }
    outbound_journal& j = journal();
    j.fd = fd;
    j.path = path;
    j.size = 0;
    j.new_names = true;
    return true;
  }
  // Every name was taken or lost a race.
  errno = EEXIST;
  return false;
}

// Appends record; with sync, it is on disk before this answers.
bool append_record(const std::string& record, bool sync) {
  // The journal is created lazily, with the first record of the run.
  outbound_journal& j = journal();
  if (j.fd < 0) {
    if (!create_journal()) {
      journal_failed("creating it");
      return false;
    }
  }
  // New names go to disk before a synced record that could refer to them.
  if (sync) sync_new_names();
  if (!write_all(j.fd, record.data(), record.size())) {
    // A torn record would hide every later one: take it back.
    int err = errno;
    // j.size still marks the end of the last whole record, so cutting back to it removes the torn
    // part. When ftruncate fails, its errno is the one reported.
    if (platform::files().ftruncate(j.fd, j.size) != 0) err = errno;
    errno = err;
    journal_failed("writing");
    return false;
  }
  // Without sync, the record stays in the page cache: it outlives a kill but not a power loss.
  if (sync && ::fdatasync(j.fd) != 0) {
    journal_failed("syncing");
    return false;
  }
  // Advanced only after a complete write, and the sync when one was asked for.
  j.size += static_cast<int64_t>(record.size());
  return true;
}

// Working packets carry the ".$$$" extension.
bool is_working_name(const char* name) {
  std::size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, ".$$$") == 0;
}

// A working packet no journal names is ours only if it carries the name our
// runs give (hhmmsscc in lower-case hex) and no header other than our own:
// another tool's *.$$$ in the outbound is none of our business.
bool is_own_unrecorded_packet(const std::string& name, int fd, off_t size) {
  // Exactly eight lower-case hex digits followed by ".$$$", e.g. "0a1b2c3d.$$$".
  if (name.size() != 12 || name.compare(8, 4, ".$$$") != 0) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // No header can be checked, so the file counts as ours.
  if (size < static_cast<off_t>(kPktHeaderSize)) return true;  // cut off before its header
  std::array<uint8_t, kPktHeaderSize> raw{};
  // A header that cannot be read makes the file someone else's.
  if (::pread(fd, raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size())) return false;
  const pkt_header h = decode_pkt_header(raw);
  // The configured numbers are cast to the header's 16-bit field width before comparing.
  return h.orig_net == static_cast<uint16_t>(config().mailcfg.own_net) &&
         h.orig_node == static_cast<uint16_t>(config().mailcfg.own_node);
}

}  // namespace

// A relative name is joined to the current directory, so the identity still holds for a later run
// with another directory. Inode, size and mtime are what adoption compares before deleting. Fails
// when stat or getcwd fails.
bool inbound_identity_of(const char* name, inbound_identity& id) {
  struct stat st {};
  if (::stat(name, &st) != 0) return false;
  if (name[0] == '/') {
    id.path = name;
  } else {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    id.path = std::string(cwd) + "/" + name;
  }
  id.ino = st.st_ino;
  id.size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds are joined into one count: 5 s and 250 ns give 5000000250.
  id.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

namespace {

// The payload version that adds the proof and the bad packets.
constexpr uint8_t kVersionTwo = 2;

// Writes a u16 length, the path and three u64 fields only when the path is non-empty. A null
// identity, or a path over 65535 bytes, writes length 0: the same as no inbound packet.
void put_inbound(std::string& payload, const inbound_identity* inbound) {
  std::string path = inbound ? inbound->path : std::string();
  if (path.size() > 0xFFFF) path.clear();
  put(payload, path.size(), 2);
  payload += path;
  if (!path.empty()) {
    put(payload, inbound->ino, 8);
    put(payload, inbound->size, 8);
    put(payload, static_cast<uint64_t>(inbound->mtime_ns), 8);
  }
}

// Skips names over 255 bytes and entries past the 65535th, so both fit their fields. The body is
// built apart because the count precedes it.
void put_entries(std::string& payload, const std::vector<journal_entry>& entries) {
  std::size_t count = 0;
  std::string body;
  for (const journal_entry& e : entries) {
    if (e.name.size() > 0xFF || count == 0xFFFF) continue;
    put(body, e.name.size(), 1);
    body += e.name;
    put(body, e.ino, 8);
    put(body, e.length, 8);
    ++count;
  }
  put(payload, count, 2);
  payload += body;
}

std::string frame(const std::string& payload) {
  std::string record(kMagic, sizeof kMagic);
  put(record, payload.size(), 4);
  put(record, fnv1a(payload), 8);
  return record + payload;
}

}  // namespace

// Version 1 carries no proof and no bad packets. journal_commit and the adopted lengths use it.
std::string encode_journal_record(const inbound_identity* inbound,
                                  const std::vector<journal_entry>& entries) {
  std::string payload;
  payload.push_back(static_cast<char>(kVersion));
  put_inbound(payload, inbound);
  put_entries(payload, entries);
  return frame(payload);
}

// The proof comes first, then the same layout as version 1, then the bad entries. Bad entries are
// capped like journal entries: a path over 65535 bytes, or past the 65535th entry, is skipped.
std::string encode_journal_record(const journal_record& record) {
  std::string payload;
  payload.push_back(static_cast<char>(kVersionTwo));
  put(payload, static_cast<uint8_t>(record.proof.kind), 1);
  put(payload, record.proof.a, 4);
  put(payload, record.proof.b, 4);
  put_inbound(payload, record.inbound ? &*record.inbound : nullptr);
  put_entries(payload, record.entries);
  std::size_t count = 0;
  std::string body;
  for (const bad_entry& b : record.bad) {
    if (b.path.size() > 0xFFFF || count == 0xFFFF) continue;
    put(body, b.path.size(), 2);
    body += b.path;
    put(body, b.ino, 8);
    put(body, b.length, 8);
    put(body, b.state, 1);
    ++count;
  }
  put(payload, count, 2);
  payload += body;
  return frame(payload);
}

// Takes records from the start. The first bad magic, length, sum, version, kind, state or leftover
// byte ends the walk, and every whole record before it is kept.
journal_contents read_journal(std::string_view bytes) {
  journal_contents out;
  std::size_t at = 0;
  // Since at only advances past verified frames, at ≤ size and this subtraction cannot wrap.
  while (bytes.size() - at >= kFrameSize) {
    if (std::memcmp(bytes.data() + at, kMagic, sizeof kMagic) != 0) break;
    reader head{bytes.substr(at + 4, 12)};
    uint64_t length = head.get(4);
    uint64_t sum = head.get(8);
    // The loop condition keeps bytes.size() - at - kFrameSize from wrapping.
    if (length > kMaxPayload || bytes.size() - at - kFrameSize < length) break;
    std::string_view payload = bytes.substr(at + kFrameSize, length);
    if (fnv1a(payload) != sum) break;

    reader r{payload};
    const uint64_t version = r.get(1);
    if (version != kVersion && version != kVersionTwo) break;
    journal_record rec;
    if (version == kVersionTwo) {
      uint64_t kind = r.get(1);
      // Kinds above area_mark are not defined.
      if (kind > static_cast<uint64_t>(proof_kind::area_mark)) break;
      rec.proof.kind = static_cast<proof_kind>(kind);
      rec.proof.a = static_cast<uint32_t>(r.get(4));
      rec.proof.b = static_cast<uint32_t>(r.get(4));
    }
    std::size_t path_len = r.get(2);
    if (path_len > 0) {
      inbound_identity id;
      id.path = r.text(path_len);
      id.ino = r.get(8);
      id.size = r.get(8);
      id.mtime_ns = static_cast<int64_t>(r.get(8));
      rec.inbound = id;
    }
    std::size_t count = r.get(2);
    // Stops early once a read falls short; the final check then drops the record.
    for (std::size_t i = 0; i < count && r.ok; ++i) {
      journal_entry e;
      e.name = r.text(r.get(1));
      e.ino = r.get(8);
      e.length = r.get(8);
      rec.entries.push_back(e);
    }
    if (version == kVersionTwo) {
      std::size_t bad = r.get(2);
      for (std::size_t i = 0; i < bad && r.ok; ++i) {
        bad_entry b;
        b.path = r.text(r.get(2));
        b.ino = r.get(8);
        b.length = r.get(8);
        b.state = static_cast<uint8_t>(r.get(1));
        // States run from 0 to kBadCreated; anything higher marks the record as damaged.
        if (b.state > kBadCreated) r.ok = false;
        rec.bad.push_back(b);
      }
    }
    // A record must use up its payload exactly; trailing bytes count as damage.
    if (!r.ok || r.at != payload.size()) break;
    // Merged only after the record passed every check, so a half-parsed record adds nothing.
    out.entries.insert(out.entries.end(), rec.entries.begin(), rec.entries.end());
    if (rec.inbound) out.inbound.push_back(*rec.inbound);
    out.list.push_back(std::move(rec));
    ++out.records;
    at += kFrameSize + length;
  }
  return out;
}

// Tries again only when lock_and_check finds the file already gone. EEXIST and other open errors
// return -1 at once; after 100 lost races it answers EEXIST.
int create_working_packet(const std::string& path) {
  for (int tries = 0; tries < 100; ++tries) {
    // Owner-only: the header carries the link's session password.
    int fd = platform::files().open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (lock_and_check(fd, path)) {
      // A new directory entry: the next synced record fsyncs the directory first.
      journal().new_names = true;
      return fd;
    }
    // A starting run took the new file for a leftover and removed it.
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

namespace {

bool file_inode(const char* path, uint64_t& ino) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  ino = static_cast<uint64_t>(st.st_ino);
  return true;
}

// When getcwd fails, the relative path is kept as given.
std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// Shared body of commit and intent. Each open packet is flushed to the kernel and measured with
// ftell. On a sync, packets grown since the last sync are fdatasync'd. Packets grown since the
// last record get an entry. committed is raised only once the record is appended, so after a
// failed append the growth is recorded next time.
void record_commit(const inbound_identity* inbound, const commit_proof* proof) {
  outbound_journal& j = journal();
  const auto now = std::chrono::steady_clock::now();
  // True once kSyncInterval has passed since the last sync. Commits 0.3 s and 0.9 s after a sync
  // are not synced; one at 1.2 s is.
  const bool sync = now - j.last_sync >= kSyncInterval;
  std::vector<journal_entry> entries;
  std::vector<std::pair<packet_status*, long>> grown;
  for (packet_status& rec : out_packets().packets) {
    if (rec.stream == nullptr) continue;
    packet_status* p = &rec;
    // Flushed, the bytes are the kernel's: a killed run's successor sees them
    // before it sees the record written after them.
    if (std::fflush(p->stream.get()) != 0) continue;
    long length = std::ftell(p->stream.get());
    // A packet whose position cannot be read is left out of this record.
    if (length < 0) continue;
    const int fd = platform::files().descriptor(p->stream.get());
    // On a sync, also a packet that grew by commits recorded unsynced.
    if (sync && length != p->synced) {
      if (::fdatasync(fd) != 0) {
        journal_failed("syncing a packet");
        // Returns before last_sync and committed change, so the next commit tries the sync again.
        return;
      }
      p->synced = length;
    }
    if (length == p->committed) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0) continue;
    entries.push_back({p->name, static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(length)});
    grown.emplace_back(p, length);
  }
  // Advanced even when no record follows.
  if (sync) j.last_sync = now;
  // With no growth, no inbound packet and no pending bad entry, nothing is written, even for an
  // intent.
  if (entries.empty() && inbound == nullptr && j.bad_closed.empty()) return;
  std::string bytes;
  // A plain commit writes version 1. An intent writes version 2 with its proof and the bad packets
  // closed since the last intent.
  if (proof == nullptr) {
    bytes = encode_journal_record(inbound, entries);
  } else {
    journal_record rec;
    rec.proof = *proof;
    if (inbound != nullptr) rec.inbound = *inbound;
    rec.entries = std::move(entries);
    rec.bad = std::move(j.bad_closed);
    bytes = encode_journal_record(rec);
  }
  // The moved-from vector's state is unspecified, so clearing leaves it empty in both branches.
  j.bad_closed.clear();
  if (!append_record(bytes, sync)) return;
  for (auto& [p, length] : grown) p->committed = length;
}

}  // namespace

// A record without proof stands whenever it is read.
void journal_commit(const inbound_identity* inbound) {
  record_commit(inbound, nullptr);
}

// Written before the commit, so the proof decides afterwards whether the record counts.
void journal_intent(const inbound_identity* inbound, const commit_proof& proof) {
  record_commit(inbound, &proof);
}

// The absolute path and inode let a later run find this exact file. A file that cannot be stat'd
// is not recorded, and a negative start is stored as 0. Appended unsynced at once, not batched
// with an intent.
void journal_bad_opened(const char* path, long start, bool created) {
  bad_entry b;
  b.path = absolute(path);
  if (!file_inode(path, b.ino)) return;
  b.length = static_cast<uint64_t>(start < 0 ? 0 : start);
  b.state = created ? kBadCreated : kBadOpened;
  journal_record rec;
  rec.bad.push_back(b);
  append_record(encode_journal_record(rec), false);
}

// Queued in bad_closed and written with the next intent, so the closing length stands or falls
// with that commit's proof.
void journal_bad_closed(const char* path, long length) {
  bad_entry b;
  b.path = absolute(path);
  if (!file_inode(path, b.ino)) return;
  b.length = static_cast<uint64_t>(length < 0 ? 0 : length);
  b.state = kBadClosed;
  journal().bad_closed.push_back(b);
}

namespace {

// For kind none, the answer is always true. A message proof needs get_header(a, 0) to answer 0. An
// area mark needs get_areas(a, 0) to answer 0 and areas_info.high_water to be at least b.
bool proof_holds(const commit_proof& proof) {
  switch (proof.kind) {
    case proof_kind::none:
      return true;
    case proof_kind::message:
      return get_header(proof.a, 0) == 0;
    case proof_kind::area_mark:
      return get_areas(proof.a, 0) == 0 && areas_info.high_water >= proof.b;
  }
  // Unreachable for records read back: read_journal rejects other kinds.
  return true;
}

// A bad packet whose inbound packet's commit never happened gets back the
// length it had before (a new one goes).
void restore_bad_packet(const bad_entry& b) {
  // A closed entry keeps its length; nothing needs undoing.
  if (b.state == kBadClosed) return;
  int fd = platform::files().open(b.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // Another inode means the path now names a different file, which is left alone.
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_ino) != b.ino) {
    ::close(fd);
    return;
  }
  // A packet the interrupted run created is deleted whole.
  if (b.state == kBadCreated) {
    platform::files().unlink(b.path.c_str());
    ::close(fd);
    logprintf("Bad packet '%s' begun by an interrupted run: deleted, its packet is tossed again",
              b.path.c_str());
    return;
  }
  // A recorded length below the header size cuts the file to empty. Otherwise the file keeps that
  // length, and two zero bytes follow it. Recorded 1000 gives 1002 bytes, which is what the log
  // reports.
  const off_t keep = b.length < kPktHeaderSize ? 0 : static_cast<off_t>(b.length);
  bool ok = platform::files().ftruncate(fd, keep) == 0;
  if (ok && keep > 0) {
    static const unsigned char kEnd[2] = {0, 0};
    ok = platform::files().pwrite(fd, kEnd, 2, keep) == 2;
  }
  ::close(fd);
  if (ok) {
    logprintf("Bad packet '%s' continued by an interrupted run: cut back to %ld bytes",
              b.path.c_str(), static_cast<long>(keep == 0 ? 0 : keep + 2));
  } else {
    logprintf("Bad packet '%s' could not be cut back: %s", b.path.c_str(), std::strerror(errno));
  }
}

}  // namespace

// Runs once per run. Steps, in this order: read unheld journals and note live runs' packets;
// restore bad packets; delete inbound packets already tossed; adopt working packets; record the
// adopted lengths; delete the old journals.
void adopt_leftover_packets() {
  if (journal().adopted) return;
  journal().adopted = true;
  const std::string dir = outbound_dir();
  // Held until return, so two starting runs never take the same leftovers.
  dir_lock lock;

  // Journals nobody holds belong to ended runs.
  std::map<std::string, journal_entry> last;
  std::vector<inbound_identity> tossed;
  std::map<std::string, bad_entry> bad_last;
  // Kept open with their locks until the end, then deleted only once the adopted lengths are
  // recorded.
  std::vector<std::pair<int, std::string>> old_journals;
  // Packets a live run has recorded: between closing a packet and renaming
  // it, its run holds no lock on it.
  std::set<std::pair<std::string, uint64_t>> live;
  // One reading of the directory for journals and packets: a packet made
  // after it belongs to a run that is still going.
  static constexpr std::string_view kJournals = "MV*.$$J";
  static constexpr std::string_view kPackets = "*.$$$";
  std::vector<dos::FoundFile> journals;
  std::vector<dos::FoundFile> packets;
  // One directory listing, split by pattern into journals and packets.
  for (dos::FoundFile& f : dos::find_files(dir, {kJournals, kPackets})) {
    (dos::wildcard_match(kJournals, f.name) ? journals : packets).push_back(std::move(f));
  }
  for (const dos::FoundFile& f : journals) {
    const std::string path = dir + f.name;
    // This run's own journal, if already created, is not a leftover.
    if (path == journal().path) continue;
    int fd = open_unowned(path);
    // A live run holds this journal: each packet it names, by name and inode, is marked live and
    // not taken.
    if (fd < 0) {
      std::string bytes;
      int held = platform::files().open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (held >= 0 && read_all(held, bytes)) {
        for (const journal_entry& e : read_journal(bytes).entries) live.emplace(e.name, e.ino);
      }
      if (held >= 0) ::close(held);
      continue;
    }
    std::string bytes;
    // An unreadable journal is neither used nor deleted.
    if (!read_all(fd, bytes)) {
      logprintf("Outbound journal '%s' could not be read: %s", path.c_str(), std::strerror(errno));
      ::close(fd);
      continue;
    }
    journal_contents c = read_journal(bytes);
    for (const journal_record& rec : c.list) {
      // The record's entries, inbound packet and bad packets are all ignored.
      if (!proof_holds(rec.proof)) {
        logprintf("Outbound journal '%s': a commit it announced never happened; passed over",
                  path.c_str());
        continue;
      }
      // A later record for the same name or path overrides an earlier one.
      for (const journal_entry& e : rec.entries) last[e.name] = e;
      if (rec.inbound) tossed.push_back(*rec.inbound);
      for (const bad_entry& b : rec.bad) bad_last[b.path] = b;
    }
    old_journals.emplace_back(fd, path);
  }

  // For each path, the last standing record decides what is restored.
  for (const auto& [path, b] : bad_last) restore_bad_packet(b);

  // Inbound packets committed but not yet deleted when their run ended.
  for (const inbound_identity& id : tossed) {
    struct stat st {};
    if (::stat(id.path.c_str(), &st) != 0) continue;
    int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A changed inode, size or mtime means this is not the committed file; it stays and is tossed
    // again.
    if (st.st_ino != id.ino || static_cast<uint64_t>(st.st_size) != id.size ||
        mtime != id.mtime_ns) {
      continue;
    }
    if (platform::files().unlink(id.path.c_str()) == 0) {
      logprintf("Packet '%s' was tossed by an interrupted run: deleted, not tossed again",
                id.path.c_str());
    }
  }

  std::vector<journal_entry> kept;
  for (const dos::FoundFile& f : packets) {
    const std::string path = dir + f.name;
    // Locked by a live run, or gone: skipped.
    int fd = open_unowned(path);
    if (fd < 0) continue;
    struct stat st {};
    // Named by a live run's journal with the same inode; between close and rename that run holds
    // no lock on it.
    if (::fstat(fd, &st) != 0 || live.count({f.name, static_cast<uint64_t>(st.st_ino)}) != 0) {
      ::close(fd);
      continue;
    }
    long length = 0;
    auto it = last.find(f.name);
    // The recorded length counts only for the same inode. An unrecorded packet of ours keeps
    // length 0 and is deleted below.
    if (it != last.end() && it->second.ino == static_cast<uint64_t>(st.st_ino)) {
      length = static_cast<long>(it->second.length);
    } else if (!is_own_unrecorded_packet(f.name, fd, st.st_size)) {
      ::close(fd);
      continue;
    }
    // At most a header means no committed mail.
    if (length <= static_cast<long>(kPktHeaderSize)) {
      platform::files().unlink(path.c_str());
      ::close(fd);
      logprintf("Outbound packet '%s' left by an interrupted run held no finished mail: deleted",
                path.c_str());
      continue;
    }
    if (st.st_size < length) {
      // Only after a power loss within a sync interval of the commit: keep
      // what there is rather than lose it.
      logprintf("Outbound packet '%s' is shorter (%ld) than recorded (%ld); kept as it is",
                path.c_str(), static_cast<long>(st.st_size), length);
      length = static_cast<long>(st.st_size);
    } else if (st.st_size > length && platform::files().ftruncate(fd, length) != 0) {
      logprintf("Outbound packet '%s' could not be cut back: %s; left alone", path.c_str(),
                std::strerror(errno));
      ::close(fd);
      continue;
    }
    std::array<uint8_t, kPktHeaderSize> raw{};
    if (::pread(fd, raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size())) {
      ::close(fd);
      continue;
    }
    pkt_header h = decode_pkt_header(raw);
    // The destination net and node come from the packet's own header.
    packet_status* p = adopt_packet(fd, f.name.c_str(), static_cast<int16_t>(h.dest_net),
                                    static_cast<int16_t>(h.dest_node), length);
    // A packet adopt_packet refuses is not recorded.
    if (p == nullptr) continue;
    kept.push_back({f.name, static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(length)});
    logprintf("Outbound packet '%s' to (%d/%d) left by an interrupted run: %ld bytes adopted",
              path.c_str(), h.dest_net, h.dest_node, length);
  }

  // The lengths are ours to keep before the old journals go.
  bool recorded = true;
  // Synced before the old journals go, so a power loss never leaves the adopted lengths without a
  // durable record. If recording fails, the old journals stay for a later run.
  if (!kept.empty()) {
    if (journal().fd < 0 && !create_journal()) {
      journal_failed("creating it");
      recorded = false;
    }
    // Synced: the old journals that also vouch for these lengths go next.
    recorded = recorded && append_record(encode_journal_record(nullptr, kept), true);
  }
  for (auto& [fd, path] : old_journals) {
    // Every descriptor is closed either way, releasing its lock.
    if (recorded) platform::files().unlink(path.c_str());
    ::close(fd);
  }
}

// The journal is kept when a packet is still open or kept its working name, so the next run can
// adopt it. Otherwise it is deleted; closing the descriptor releases the lock.
void finish_outbound_journal() {
  outbound_journal& j = journal();
  if (j.fd < 0) return;
  bool left = false;
  for (const packet_status& p : out_packets().packets) {
    if (p.stream != nullptr || is_working_name(p.name)) left = true;
  }
  if (!left) platform::files().unlink(j.path.c_str());
  ::close(j.fd);
  j.fd = -1;
}
