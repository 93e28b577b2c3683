// The record manager: a keyed-record engine on SQLite that answers the
// operation codes and statuses of the classic BTRV interface.
//
// One data file is one SQLite database at the data file's own path. It holds
// the file specification (record length, page size, keys and segments) and a
// table of records: id INTEGER PRIMARY KEY AUTOINCREMENT, the record as a BLOB
// (trailing zero bytes dropped when the file is compressed), and one BLOB
// column per key with a sort image of that key, indexed as (image, id). A file
// with an integer key takes that key's value as the id instead (the rowid
// layout, datafile.h).
//
// Sort image of a key: each segment in turn; an unsigned-binary segment as its
// bytes in big-endian order, a zstring segment as its bytes up to the first NUL
// followed by one 0x00. Plain byte comparison of images then orders unsigned
// keys numerically, zstrings byte by byte (shorter first), segmented keys by
// their segments in turn, and duplicates by id, i.e. in insertion order.
//
// The position block (128 bytes, zeroed by the caller before Open or Create)
// holds the handle of one open. Each open has its own current record and key
// path, so two opens of one file, in one process or in two, move independently.
// The opens of one file in one process share one SQLite connection and its
// prepared statements.
//
// A walk by Get Next or Get Previous reads the rows ahead of it, up to 32 at
// a time in one statement (two on a key with duplicates), and answers the
// calls that follow on the same open from them (read_ahead.h). Every write of
// this process, by any open, and every abort is seen by the next call as
// without reading ahead. Another process's writes are seen as if made just
// after the rows the walk has read ahead: a walk may give up to 32 rows as
// they stood when read, and for at most 50 ms outside a transaction; inside
// one, this process holds the file's write lock and nobody else writes it.
#pragma once

#include <cstdint>

#include "platform/recman/commit_order.h"
#include "platform/recman/status.h"

namespace recman {

// Performs one operation.
//   pos_blk:  kPositionBlockSize bytes owned by the caller, one per open.
//   data_buf: the record (or Create block, position, version buffer); its size on
//             entry is *data_len; on return *data_len is the length moved.
//   key_buf:  kKeyBufferSize bytes: a path for Open/Create, a key value for
//             Get Equal and friends; receives the current key on every Get.
//   key_num:  key number (the open mode for Open).
// Returns the status; never throws. A bad argument gives a status, never a crash.
//
// Contract per operation (statuses besides 0):
//   Open      key_buf = NUL-terminated path; any open mode. The file name is found
//             without regard to case when exactly one file matches it so (the exact
//             name wins). 11 no path, 12 missing,
//             30 not a record-manager file (text, foreign SQLite, directory), 94,
//             2 when the file cannot be opened for another reason (no descriptor left).
//             Open reads the file's header only; the first other operation on
//             the open connects and may answer what connecting meets instead:
//             30 for a damaged specification, 85, 2.
//   Create    data_buf = Create block (keydef.h), *data_len its length; key_num 0
//             replaces an existing file, -1 refuses it (59). 22 block too short,
//             28 record length 0, 29 bad segment, 25 cannot be written. Left closed.
//   Insert    *data_len >= record length (else 22); key_num = the key path to take
//             (6 if the file lacks it); 5 duplicate in a unique key. Fills key_buf.
//   Update    the current record (8 without one); 5, 10 a non-modifiable key changed.
//   Delete    the current record (8 without one); the place on the key path stays,
//             so Get Next / Previous continue from it.
//   Get ...   fill data_buf (full record length; 22 if *data_len is shorter),
//             *data_len and key_buf, and make the record and key_num current.
//             Get Equal: 4 when absent. Get Greater / Greater or Equal / Less /
//             Less or Equal / First / Last / Next / Previous: 9 when none is left.
//             Get Next / Previous: 8 without a place, 7 for another key number.
//             Duplicates come in insertion order; Less and Less or Equal land on
//             the last duplicate of their value. In a file whose rows a unique
//             integer key names (datafile.h), the duplicates of its other keys
//             come in the order of that key instead (the same when its values are
//             given rising, as message numbers are). Updating a key with
//             duplicates that names the rows puts the record after the
//             duplicates of its new value.
//   +50       the same Gets, key only: key_buf alone; no current record for Update.
//   Get Position  4 bytes into data_buf (8 without a current record). In the
//                 rowid layout the position is the naming key's value (a signed
//                 one as two's complement) and moves with it on Update; under a
//                 key with duplicates it is the id, 43 when that needs more than
//                 4 bytes (values above 1).
//   Get Direct    data_buf starts with a position (43 if it names no record);
//                 reads it and makes key_num the key path.
//   Stat      10 bytes into data_buf (22 if shorter): record length, page size,
//             number of keys (u16 each), number of records (u32).
//   Version   5 bytes: major 6 (u16), minor 0 (u16), 'N'.
//   Begin / End / Abort Transaction: 37 Begin while one is active, 39 End or Abort
//             without one. A transaction covers every file this process touches
//             until End (the first touch takes that file's write lock); End
//             commits the files in the order set_commit_order gives, then the rest
//             in the order they were first touched.
//             Outside a transaction each write commits on its own.
//   Reset     aborts the transaction and forgets every open.
//   Any op    3 for a position block that names no open, 1 for an unknown op,
//             85 when another process still holds the lock after the busy timeout.
// Lock biases (+100 ... +400) are accepted and ignored. Not thread-safe beyond a
// global lock; a child of fork starts with no opens and must open its own.
int16_t call(int op, void* pos_blk, void* data_buf, uint16_t* data_len, void* key_buf, int key_num);

// How long a write waits for a lock held by another process before it gives up
// with kFileLocked (applies to files opened afterwards). Default 5000 ms.
void set_busy_timeout(int milliseconds);

}  // namespace recman
