// Insert and Get Next through the record manager, each beside the same work
// done with plain SQLite statements on an equal schema, so that the layer's own
// cost shows as the ratio of the two.
//
// Shapes: a 242-byte record with 3 keys (as MSGHDR.CV has) and a 3575-byte
// record with 1 duplicate key (as MSGTXT.CV has). Argument txn: 0 = every write
// commits on its own, 1 = writes grouped 100 to a transaction (as a packet is).
// The plain side runs the statements of the engine's first layout
// (AUTOINCREMENT id, a column and an index per key); the engine now names the
// rows of these shapes by the message number, as the floor below does.
// Compare CPU time: wall time on a shared machine mostly measures the disk.
//
// bench_recman --floor prints instead the layer against the floor: the same
// rows in one transaction, then walked by Get Next, through the record manager,
// through plain SQLite on the record manager's first layout, and through plain
// SQLite on the least a message base needs (the message number as the rowid:
// headers keep an index on each other key, texts none; the engine's rowid
// layout), with the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/recman/keydef.h"
#include "platform/recman/recman.h"

namespace {

// Writes per transaction when txn is 1: the benchmarks commit and begin anew every kGroup
// operations.
constexpr int kGroup = 100;
// Records BM_GetNext stores before timing; its walk wraps back to the first one at the end.
constexpr int kPrefill = 20000;

// A file layout under test: name is also the file name in the temporary directory, reclen the
// fixed record length, and keys one list of segments per key.
struct Shape {
  const char* name;
  uint16_t reclen;
  // Create block segments: position, length, flags, type.
  std::vector<std::vector<std::array<int, 4>>> keys;
};

// Positions are 1-based and match make_record's header layout: key 0 joins the area (offset 0) and
// message number (offset 4), key 1 is the number alone and key 2 the 35-byte name at offset 8.
const Shape kHeader = {
    "MSGHDR.CV",
    242,
    {{{1, 4, 0x0113, 14}, {5, 4, 0x0103, 14}}, {{5, 4, 0x0102, 14}}, {{9, 35, 0x0103, 11}}}};
// One key over the message number at offset 0; make_record gives three records in a row the same
// number.
const Shape kText = {"MSGTXT.CV", 3575, {{{1, 4, 0x0103, 14}}}};

// Turns a Shape into the record manager's file description, with 4096-byte pages and compression
// for every shape; each key takes its flags from its first segment, and its length grows by each
// segment's length.
recman::FileSpec spec_of(const Shape& s) {
  recman::FileSpec spec;
  spec.record_length = s.reclen;
  spec.page_size = 4096;
  spec.file_flags = recman::kFileCompressed;
  for (const auto& segs : s.keys) {
    recman::KeyDef kd;
    for (const auto& g : segs) {
      recman::Segment seg;
      seg.offset = static_cast<uint16_t>(g[0] - 1);
      seg.length = static_cast<uint16_t>(g[1]);
      seg.flags = static_cast<uint16_t>(g[2]);
      seg.type = static_cast<uint8_t>(g[3]);
      recman::classify_segment(&seg);
      kd.segments.push_back(seg);
      kd.length = static_cast<uint16_t>(kd.length + seg.length);
    }
    kd.flags = kd.segments.front().flags;
    spec.keys.push_back(kd);
  }
  return spec;
}

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The n-th record of a shape: headers in 10 areas with unique numbers and a
// sender name; texts three records per message, about 1500 bytes of text each.
std::vector<uint8_t> make_record(const Shape& s, uint32_t n) {
  std::vector<uint8_t> r(s.reclen, 0);
  if (s.reclen == kHeader.reclen) {
    // Area 1 to 10 and message number n + 1, which differs for every n.
    put_u32(&r[0], 1 + n % 10);
    put_u32(&r[4], n + 1);
    const std::string name = "Sysop Number " + std::to_string(n % 997);
    std::memcpy(&r[8], name.data(), name.size());
    // Bytes 44 to 199 vary with n; the rest stays zero, which the SQLite sides trim on insert.
    for (int i = 44; i < 200; ++i) r[i] = static_cast<uint8_t>('a' + (n + i) % 26);
  } else {
    // Three n share one number: n = 0, 1, 2 give 1 and n = 3 gives 2.
    put_u32(&r[0], n / 3 + 1);
    // A CR every 72 bytes, else printable bytes 32 to 121; bytes from 1500 on stay zero.
    for (int i = 4; i < 1500; ++i)
      r[i] = static_cast<uint8_t>(i % 72 == 0 ? '\r' : ' ' + (n + i) % 90);
  }
  return r;
}

// A fresh directory per engine, removed with everything in it on destruction.
struct TempDir {
  std::string path;
  TempDir() {
    char t[] = "/tmp/recman_bench.XXXXXX";
    path = ::mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// ---- the record manager --------------------------------------------------------

struct Recman {
  // Position block and key buffer handed to every call; key holds the file path for Create and
  // Open.
  uint8_t pos[recman::kPositionBlockSize] = {};
  uint8_t key[recman::kKeyBufferSize] = {};
  std::vector<uint8_t> buf;
  uint16_t reclen;

  // Creates the file from the encoded spec and opens it; either failing aborts, as nothing can be
  // measured without the file.
  Recman(const Shape& s, const std::string& path) : buf(s.reclen), reclen(s.reclen) {
    const auto block = recman::encode_create_block(spec_of(s));
    std::vector<uint8_t> b(block);
    uint16_t len = static_cast<uint16_t>(b.size());
    // The key buffer starts zeroed and strncpy copies at most sizeof key - 1 bytes, so the path
    // always ends with a NUL.
    std::strncpy(reinterpret_cast<char*>(key), path.c_str(), sizeof key - 1);
    if (recman::call(recman::kCreate, pos, b.data(), &len, key, 0) != 0 ||
        recman::call(recman::kOpen, pos, nullptr, &len, key, -1) != 0) {
      std::abort();
    }
  }
  ~Recman() {
    uint16_t len = 0;
    recman::call(recman::kClose, pos, nullptr, &len, key, 0);
  }
  void begin() { recman::call(recman::kBeginTransaction, nullptr, nullptr, nullptr, nullptr, 0); }
  void end() { recman::call(recman::kEndTransaction, nullptr, nullptr, nullptr, nullptr, 0); }
  int insert(const std::vector<uint8_t>& rec) {
    uint16_t len = reclen;
    return recman::call(recman::kInsert, pos, const_cast<uint8_t*>(rec.data()), &len, key, 0);
  }
  // Get First and Get Next read into buf; 0 means a record was read, which BM_GetNext relies on.
  int first() {
    uint16_t len = reclen;
    return recman::call(recman::kGetFirst, pos, buf.data(), &len, key, 0);
  }
  int next() {
    uint16_t len = reclen;
    return recman::call(recman::kGetNext, pos, buf.data(), &len, key, 0);
  }
};

// The record manager gives files of long records 16 KiB pages; so do the
// plain sides.
std::string large_pages(const Shape& s) {
  return s.reclen > 2048 ? "PRAGMA page_size=16384;" : "";
}

// ---- the same with plain SQLite ---------------------------------------------------

struct Plain {
  sqlite3* db = nullptr;
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* first_st = nullptr;
  sqlite3_stmt* next_st = nullptr;
  sqlite3_stmt* begin_st = nullptr;
  sqlite3_stmt* commit_st = nullptr;
  recman::FileSpec spec;
  std::vector<std::string> images;
  std::vector<uint8_t> buf;
  std::string pos_image;
  // The position: id and key-0 image of the last row read, the two parameters of next_st.
  int64_t pos_id = 0;

  Plain(const Shape& s, const std::string& path) : spec(spec_of(s)), buf(s.reclen) {
    sqlite3_open(path.c_str(), &db);
    std::string sql =
        large_pages(s) +
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, rec BLOB NOT NULL";
    std::string cols, qs;
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
      sql += ", k" + std::to_string(k) + " BLOB NOT NULL";
      cols += ", k" + std::to_string(k);
      qs += ", ?";
    }
    sql += ");";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
      const std::string ks = std::to_string(k);
      // A duplicate key gets an index on (image, id), so equal values come back in insertion
      // order; any other key gets a unique index, so a repeated value fails the insert.
      sql += spec.keys[k].duplicates() ? "CREATE INDEX i" + ks + " ON records(k" + ks + ", id);"
                                       : "CREATE UNIQUE INDEX i" + ks + " ON records(k" + ks + ");";
    }
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    // Waits up to 5000 ms for a lock instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // With the header's 3 keys this is INSERT INTO records(rec, k0, k1, k2) VALUES(?, ?, ?, ?);
    // the record binds as 1 and key k as k + 2.
    sqlite3_prepare_v2(db, ("INSERT INTO records(rec" + cols + ") VALUES(?" + qs + ")").c_str(), -1,
                       &ins, nullptr);
    sqlite3_prepare_v2(db, "SELECT id, k0, rec FROM records ORDER BY k0, id LIMIT 1", -1, &first_st,
                       nullptr);
    // Next along key 0: within a run of equal values by id, else the next value.
    const std::string next_sql =
        spec.keys[0].duplicates()
            ? "SELECT * FROM (SELECT id, k0, rec FROM records WHERE k0 = ?1 AND id > ?2 ORDER BY "
              "id LIMIT 1) UNION ALL SELECT * FROM (SELECT id, k0, rec FROM records WHERE k0 > ?1 "
              "ORDER BY k0, id LIMIT 1) LIMIT 1"
            : "SELECT id, k0, rec FROM records WHERE k0 > ?1 ORDER BY k0 LIMIT 1";
    sqlite3_prepare_v2(db, next_sql.c_str(), -1, &next_st, nullptr);
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin_st, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit_st, nullptr);
    // One image string per key, so each bound blob stays in place until the insert has stepped.
    images.resize(spec.keys.size());
  }
  ~Plain() {
    for (auto* st : {ins, first_st, next_st, begin_st, commit_st}) sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // BEGIN IMMEDIATE takes the write lock at once rather than at the first write.
  void begin() {
    sqlite3_step(begin_st);
    sqlite3_reset(begin_st);
  }
  void end() {
    sqlite3_step(commit_st);
    sqlite3_reset(commit_st);
  }
  int insert(const std::vector<uint8_t>& rec) {
    // Trailing zero bytes are not stored: a header record, nonzero up to byte 199, stores 200
    // bytes; take pads them back.
    int n = static_cast<int>(rec.size());
    while (n > 0 && rec[n - 1] == 0) --n;
    // SQLITE_STATIC binds without a copy, so rec and the images must not change until the step
    // below.
    sqlite3_bind_blob(ins, 1, rec.data(), n, SQLITE_STATIC);
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
      images[k].clear();
      recman::image_from_record(spec.keys[k], rec.data(), &images[k]);
      sqlite3_bind_blob(ins, static_cast<int>(k) + 2, images[k].data(),
                        static_cast<int>(images[k].size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(ins);
    sqlite3_reset(ins);
    // SQLITE_DONE becomes 0, the record manager's success; other SQLite codes pass through.
    return rc == SQLITE_DONE ? 0 : rc;
  }
  // Steps a query yielding id, key-0 image and record; on a row it keeps the position and copies
  // the record into buf, zero-filling the trimmed tail. Without a row it answers 9, which callers
  // treat only as nonzero.
  int take(sqlite3_stmt* st) {
    int status = 9;
    if (sqlite3_step(st) == SQLITE_ROW) {
      pos_id = sqlite3_column_int64(st, 0);
      pos_image.assign(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                       sqlite3_column_bytes(st, 1));
      const int n = sqlite3_column_bytes(st, 2);
      std::memcpy(buf.data(), sqlite3_column_blob(st, 2), n);
      std::memset(buf.data() + n, 0, buf.size() - n);
      status = 0;
    }
    sqlite3_reset(st);
    return status;
  }
  int first() { return take(first_st); }
  // Binds the stored position as ?1 (image) and ?2 (id).
  int next() {
    sqlite3_bind_blob(next_st, 1, pos_image.data(), static_cast<int>(pos_image.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(next_st, 2, pos_id);
    return take(next_st);
  }
};

// ---- the floor: plain SQLite, the message number as the rowid -------------------

struct Floor {
  sqlite3* db = nullptr;
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* first_st = nullptr;
  sqlite3_stmt* next_st = nullptr;
  sqlite3_stmt* begin_st = nullptr;
  sqlite3_stmt* commit_st = nullptr;
  recman::FileSpec spec;
  bool header;
  // Images of keys 0 and 2, stored at k / 2 and bound as parameters 3 and 4.
  std::string images[2];
  std::vector<uint8_t> buf;
  std::string pos_image;
  int64_t pos_id = 0;
  // last_number and part number the records of one message by arrival, for the text rowid.
  uint32_t last_number = 0;
  int64_t part = 0;

  Floor(const Shape& s, const std::string& path)
      : spec(spec_of(s)), header(s.reclen == kHeader.reclen), buf(s.reclen) {
    sqlite3_open(path.c_str(), &db);
    // Headers: id is the message number (key 1), k0 the area and number, k2 the
    // name. Texts: id is the number times 65536 plus the record's place.
    std::string sql =
        large_pages(s) + "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;" +
        (header ? "CREATE TABLE records(id INTEGER PRIMARY KEY, rec BLOB NOT NULL, k0 BLOB NOT "
                  "NULL, k2 BLOB NOT NULL); CREATE INDEX i0 ON records(k0, id); "
                  "CREATE INDEX i2 ON records(k2, id);"
                : "CREATE TABLE records(id INTEGER PRIMARY KEY, rec BLOB NOT NULL);");
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_prepare_v2(db,
                       header ? "INSERT INTO records(id, rec, k0, k2) VALUES(?1, ?2, ?3, ?4)"
                              : "INSERT INTO records(id, rec) VALUES(?1, ?2)",
                       -1, &ins, nullptr);
    // Texts select NULL in place of k0 so take finds the record in the same column; take keeps no
    // image for them.
    sqlite3_prepare_v2(db,
                       header ? "SELECT id, k0, rec FROM records ORDER BY k0, id LIMIT 1"
                              : "SELECT id, NULL, rec FROM records ORDER BY id LIMIT 1",
                       -1, &first_st, nullptr);
    // Texts walk by rowid alone: the next id above ?2.
    sqlite3_prepare_v2(
        db,
        header ? "SELECT * FROM (SELECT id, k0, rec FROM records WHERE k0 = ?1 AND id > ?2 ORDER "
                 "BY id LIMIT 1) UNION ALL SELECT * FROM (SELECT id, k0, rec FROM records WHERE "
                 "k0 > ?1 ORDER BY k0, id LIMIT 1) LIMIT 1"
               : "SELECT id, NULL, rec FROM records WHERE id > ?2 ORDER BY id LIMIT 1",
        -1, &next_st, nullptr);
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin_st, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit_st, nullptr);
  }
  ~Floor() {
    for (auto* st : {ins, first_st, next_st, begin_st, commit_st}) sqlite3_finalize(st);
    sqlite3_close(db);
  }
  void begin() {
    sqlite3_step(begin_st);
    sqlite3_reset(begin_st);
  }
  void end() {
    sqlite3_step(commit_st);
    sqlite3_reset(commit_st);
  }
  // p[3] is widened before the shift, since an int shifted by 24 cannot hold bytes of 0x80 and up.
  static uint32_t u32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  int insert(const std::vector<uint8_t>& rec) {
    int n = static_cast<int>(rec.size());
    while (n > 0 && rec[n - 1] == 0) --n;
    int64_t id;
    if (header) {
      // The unique message number at offset 4, key 1's field, is the rowid, so key 1 needs no
      // column.
      id = u32(&rec[4]);
      for (int k : {0, 2}) {
        std::string& image = images[k / 2];
        image.clear();
        recman::image_from_record(spec.keys[k], rec.data(), &image);
        sqlite3_bind_blob(ins, 3 + k / 2, image.data(), static_cast<int>(image.size()),
                          SQLITE_STATIC);
      }
    } else {
      const uint32_t number = u32(&rec[0]);
      // Relies on a message's records arriving in a row, as parts 0, 1, 2; number 5, part 2 gives
      // id 5 * 65536 + 2 = 327682, so ids sort by number, then by arrival.
      part = number == last_number ? part + 1 : 0;
      last_number = number;
      id = static_cast<int64_t>(number) << 16 | part;
    }
    sqlite3_bind_int64(ins, 1, id);
    sqlite3_bind_blob(ins, 2, rec.data(), n, SQLITE_STATIC);
    const int rc = sqlite3_step(ins);
    sqlite3_reset(ins);
    return rc == SQLITE_DONE ? 0 : rc;
  }
  int take(sqlite3_stmt* st) {
    int status = 9;
    if (sqlite3_step(st) == SQLITE_ROW) {
      pos_id = sqlite3_column_int64(st, 0);
      if (header) {
        pos_image.assign(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                         sqlite3_column_bytes(st, 1));
      }
      const int n = sqlite3_column_bytes(st, 2);
      std::memcpy(buf.data(), sqlite3_column_blob(st, 2), n);
      std::memset(buf.data() + n, 0, buf.size() - n);
      status = 0;
    }
    sqlite3_reset(st);
    return status;
  }
  int first() { return take(first_st); }
  int next() {
    if (header) {
      sqlite3_bind_blob(next_st, 1, pos_image.data(), static_cast<int>(pos_image.size()),
                        SQLITE_STATIC);
    }
    sqlite3_bind_int64(next_st, 2, pos_id);
    return take(next_st);
  }
};

// ---- the floor table ------------------------------------------------------------

constexpr uint32_t kFloorRows = 30000;
constexpr int kFloorRounds = 3;

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of inserting the rows in one transaction and of walking them
// all by Get Next from the first.
template <class Engine>
std::array<double, 2> floor_round(const Shape& shape,
                                  const std::vector<std::vector<uint8_t>>& rows) {
  // Fresh directory and engine each round, built before the clock starts, so every round begins
  // with an empty file.
  TempDir dir;
  Engine eng(shape, dir.path + "/" + shape.name);
  double t0 = cpu_seconds();
  eng.begin();
  for (const auto& r : rows) {
    if (eng.insert(r) != 0) std::abort();
  }
  eng.end();
  const double insert = cpu_seconds() - t0;
  t0 = cpu_seconds();
  // seen counts the first row and each successful next; a count other than rows.size() aborts the
  // table.
  uint32_t seen = eng.first() == 0 ? 1 : 0;
  while (eng.next() == 0) ++seen;
  const double walk = cpu_seconds() - t0;
  if (seen != rows.size()) std::abort();
  return {insert, walk};
}

// Sorts a copy; with 3 rounds the answer is the middle one, index 1.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int floor_table() {
  std::printf("%u rows, one transaction, median CPU of %d rounds\n\n", kFloorRows, kFloorRounds);
  std::printf("| work | record manager | SQLite, first layout | floor | layer / floor |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const Shape* shape : {&kHeader, &kText}) {
    std::vector<std::vector<uint8_t>> rows;
    // Rows are built once per shape, outside all timings, and shared by all three engines.
    for (uint32_t i = 0; i < kFloorRows; ++i) rows.push_back(make_record(*shape, i));
    // t[engine][work]: engines in the order record manager, first layout, floor; work insert, then
    // get-next.
    std::vector<double> t[3][2];
    for (int round = 0; round < kFloorRounds; ++round) {
      // Interleaved, so that a busy spell of the machine falls on all three.
      const std::array<double, 2> r[3] = {floor_round<Recman>(*shape, rows),
                                          floor_round<Plain>(*shape, rows),
                                          floor_round<Floor>(*shape, rows)};
      for (int e = 0; e < 3; ++e) {
        for (int w = 0; w < 2; ++w) t[e][w].push_back(r[e][w]);
      }
    }
    const char* work[2] = {"insert", "get-next"};
    for (int w = 0; w < 2; ++w) {
      const double m[3] = {median(t[0][w]), median(t[1][w]), median(t[2][w])};
      // The last column is record manager over floor: 0.300 s against 0.100 s prints 3.00x.
      std::printf("| %s %s | %.3f s | %.3f s | %.3f s | %.2fx |\n", work[w], shape->name, m[0],
                  m[1], m[2], m[0] / m[2]);
    }
  }
  return 0;
}

template <class Engine>
void BM_Insert(benchmark::State& state, const Shape* shape) {
  const bool txn = state.range(0) != 0;
  TempDir dir;
  Engine eng(*shape, dir.path + "/" + shape->name);
  // A pool of 1000 records used in turn; the numbers written below keep repeats of the pool from
  // clashing.
  std::vector<std::vector<uint8_t>> recs;
  for (uint32_t i = 0; i < 1000; ++i) recs.push_back(make_record(*shape, i));
  uint32_t n = 0;
  // With txn a transaction is open before the loop; every kGroup inserts it commits and begins
  // again, and the last, possibly partial, group commits after the loop.
  if (txn) eng.begin();
  for (auto _ : state) {
    std::vector<uint8_t>& r = recs[n % recs.size()];
    put_u32(&r[shape->reclen == kHeader.reclen ? 4 : 0], n + 1);  // keep unique keys unique
    if (eng.insert(r) != 0) state.SkipWithError("insert failed");
    ++n;
    if (txn && n % kGroup == 0) {
      eng.end();
      eng.begin();
    }
  }
  if (txn) eng.end();
  state.SetItemsProcessed(state.iterations());
}

template <class Engine>
void BM_GetNext(benchmark::State& state, const Shape* shape) {
  const bool txn = state.range(0) != 0;
  TempDir dir;
  Engine eng(*shape, dir.path + "/" + shape->name);
  // The prefill goes in one transaction whatever txn says, and is not timed.
  eng.begin();
  for (uint32_t i = 0; i < kPrefill; ++i) eng.insert(make_record(*shape, i));
  eng.end();
  if (txn) eng.begin();
  // Positioned at the first record before the timed loop, so each iteration reads one record
  // onward.
  int status = eng.first();
  uint32_t n = 0;
  for (auto _ : state) {
    status = eng.next();
    // Past the last record the walk restarts at the first, so the loop never runs dry.
    if (status != 0) status = eng.first();
    if (status != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(eng.buf.data());
    if (txn && ++n % kGroup == 0) {
      eng.end();
      eng.begin();
    }
  }
  if (txn) eng.end();
  state.SetItemsProcessed(state.iterations());
}

void BM_Insert_header_recman(benchmark::State& s) {
  BM_Insert<Recman>(s, &kHeader);
}
void BM_Insert_header_sqlite(benchmark::State& s) {
  BM_Insert<Plain>(s, &kHeader);
}
void BM_Insert_text_recman(benchmark::State& s) {
  BM_Insert<Recman>(s, &kText);
}
void BM_Insert_text_sqlite(benchmark::State& s) {
  BM_Insert<Plain>(s, &kText);
}
void BM_GetNext_header_recman(benchmark::State& s) {
  BM_GetNext<Recman>(s, &kHeader);
}
void BM_GetNext_header_sqlite(benchmark::State& s) {
  BM_GetNext<Plain>(s, &kHeader);
}
void BM_GetNext_text_recman(benchmark::State& s) {
  BM_GetNext<Recman>(s, &kText);
}
void BM_GetNext_text_sqlite(benchmark::State& s) {
  BM_GetNext<Plain>(s, &kText);
}

BENCHMARK(BM_Insert_header_recman)->ArgName("txn")->Arg(0)->Arg(1);
BENCHMARK(BM_Insert_header_sqlite)->ArgName("txn")->Arg(0)->Arg(1);
BENCHMARK(BM_Insert_text_recman)->ArgName("txn")->Arg(0)->Arg(1);
BENCHMARK(BM_Insert_text_sqlite)->ArgName("txn")->Arg(0)->Arg(1);
BENCHMARK(BM_GetNext_header_recman)->ArgName("txn")->Arg(0)->Arg(1);
BENCHMARK(BM_GetNext_header_sqlite)->ArgName("txn")->Arg(0)->Arg(1);
BENCHMARK(BM_GetNext_text_recman)->ArgName("txn")->Arg(0)->Arg(1);
BENCHMARK(BM_GetNext_text_sqlite)->ArgName("txn")->Arg(0)->Arg(1);

}  // namespace

// --floor as the sole argument prints the floor table without starting the benchmark library;
// otherwise unrecognized flags end with status 1.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--floor") == 0) return floor_table();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
