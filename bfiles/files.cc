/*
 * Keeps one record file of file areas open through shared globals: a 128-byte position block, the
 * record buffer files_info, the key buffer files_keys and the length files_sz, all handed to BTRV
 * by call. Lookups write their key into files_keys before reading. Every read goes through read,
 * which records the status in dmstatus and, on success, tidies the path field. create_files runs
 * its steps in order: create, open, then seed area 1 via load_files.
 */
#include "bfiles/files.h"

#include <cstring>

#include "bfiles/btrfile.h"
#include "bfiles/console.h"
#include "bfiles/dberror.h"
#include "bfiles/host.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

unsigned char files_pos[128];
files_rec files_info;
char files_keys[255];
uint16_t files_sz;
bool files_open = false;

namespace {

int16_t call(int op, int key) {
  // BTRV receives the length by address and can change it, so it is reset to the full record size
  // before every operation.
  files_sz = sizeof(files_rec);
  return BTRV(op, files_pos, &files_info, &files_sz, files_keys, key);
}

// Reads hand out directories that always end in a separator.
int16_t read(int op, int key) {
  int16_t st = call(op, key);
  dmstatus = st;
  if (st == 0) {
    // Forces a terminator into the last byte of the 80-byte field, so fix_path always finds the
    // end inside the buffer.
    files_info.files_path[sizeof files_info.files_path - 1] = '\0';
    bfiles::host().fix_path(files_info.files_path, sizeof files_info.files_path);
  }
  return st;
}

}  // namespace

int16_t open_files(const char* path) {
  // A second open answers 0 without touching the position block.
  if (files_open) return 0;
  int16_t st = btrfile::open(files_pos, &files_info, sizeof(files_rec), path);
  files_sz = sizeof(files_rec);
  if (st == 0) files_open = true;
  return st;
}

int16_t close_files() {
  int16_t st = btrfile::close(files_pos);
  files_open = false;
  return st;
}

int16_t create_files(const char* path) {
  using namespace recman;
  int16_t st =
      btrfile::create(files_pos, path, sizeof(files_rec), 1024, 3,
                      {{1, 4, kKeyModifiable | kKeyExtendedType, kTypeUnsignedBinary},
                       {5, 40, kKeyModifiable | kKeyExtendedType, kTypeZstring},
                       {45, 80, kKeyDuplicates | kKeyModifiable | kKeyExtendedType, kTypeZstring}});
  if (st != 0) {
    validate_path(path);
    return st;
  }
  // Clears the flag so open_files cannot skip the open on a stale true value.
  files_open = false;
  st = open_files(path);
  dmerror("Open Files", __FILE_NAME__, __LINE__, st, 1);
  bfiles::log("files File: %s CREATED ", path);
  load_files();
  return st;
}

int16_t load_files() {
  std::memset(files_keys, 0, sizeof files_keys);
  std::memset(&files_info, 0, sizeof files_info);
  files_info.files_number = 1;
  std::strcpy(files_info.files_name, "NEWUPLOADS");
  std::strcpy(files_info.files_path, "C:\\");
  return load_files_rec();
}

int16_t insert_files() {
  return call(recman::kInsert, 0);
}

int16_t load_files_rec() {
  int16_t st = call(recman::kInsert, 0);
  dmerror(" ", __FILE_NAME__, __LINE__, st, 0);
  if (st == 0) console_printf("\xFE %s Loaded in File Area 1\n", files_info.files_name);
  return st;
}

int16_t get_files_num(uint32_t files_number) {
  std::memset(files_keys, 0, sizeof files_keys);
  // Key 0 is the 4-byte number, copied in host byte order; the memset leaves the other key bytes
  // zero.
  std::memcpy(files_keys, &files_number, sizeof files_number);
  return read(recman::kGetEqual, 0);
}

int16_t get_first_files_fnum() {
  return read(recman::kGetFirst, 0);
}

int16_t get_last_files_fnum() {
  return read(recman::kGetLast, 0);
}

int16_t get_next_files_fnum() {
  return read(recman::kGetNext, 0);
}

int16_t get_files_name(const char* name) {
  std::memset(files_keys, 0, sizeof files_keys);
  // Copies at most 39 characters; with the zeroed buffer the key always ends inside the 40-byte
  // name length.
  std::strncpy(files_keys, name, sizeof files_info.files_name - 1);
  return read(recman::kGetEqual, 1);
}
