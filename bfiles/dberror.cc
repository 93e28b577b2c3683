/*
 * Reports record-manager failures and finds files and paths the way the database layer expects.
 * dmstatus holds the last status the file modules stored. btrv_error_text turns a status into its
 * text, and dmerror logs it, shows it and, when fatal, ends the program. opens retries a shared
 * open while it is refused. validate_path walks a path one directory at a time through get_drive,
 * get_node and path_exists.
 */
#include "bfiles/dberror.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bfiles/console.h"
#include "bfiles/host.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

// Status of the most recent stored call; the area module's lookups write it through their stored
// helper.
int16_t dmstatus = 0;
char error_message[80];

// Indexed by status from 0 to 100, with an empty text at 0. btrv_error_text checks the range
// before indexing.
const char* const BTRV_ERROR[101] = {
    "",
    /*   1 */ "Invalid operation on file.",
    /*   2 */ "I/O error while reading/writting file.",
    /*   3 */ "File not open.",
    /*   4 */ "Key value not found in file.",
    /*   5 */ "Duplicate key value in file.",
    /*   6 */ "Invalid key number operation on file.",
    /*   7 */ "Different key number operation on file.",
    /*   8 */ "Invalid positioning into file.",
    /*   9 */ "End of file reached.",
    /*  10 */ "Modifiable key value error in file.",
    /*  11 */ "Invalid filename.",
    /*  12 */ "File not found.",
    /*  13 */ "Extended file error on file.",
    /*  14 */ "Pre-Image open error on file.",
    /*  15 */ "Pre-Image I/O error on file.",
    /*  16 */ "Expansion error on file.",
    /*  17 */ "Close error occurred while closing.",
    /*  18 */ "Disk full while writting to file.",
    /*  19 */ "Unrecoverable error, file may be corrupt.",
    /*  20 */ "Btrieve/Brequest not loaded. Operation failed.",
    /*  21 */ "Key buffer is too short to retain key value for file.",
    /*  22 */ "Data buffer is too short to retain data from file.",
    /*  23 */ "The position block was not 128 bytes long for file access.",
    /*  24 */ "Page size was invalid while performing an operation on file.",
    /*  25 */ "File could not be created!",
    /*  26 */ "Number of keys invalid for specified page size in file.",
    /*  27 */ "Key positioning invalid for operation on file.",
    /*  28 */ "Invalid record length for operation on file.",
    /*  29 */ "Invalid key length for operation on file.",
    /*  30 */ "Btrieve operation attempted on a non-btrieve file.",
    /*  31 */ "Extended open operation on file that has already been extended.",
    /*  32 */ "This file could not be extended, check disk space availability.",
    /*  33 */ "Undefined error occurred during operation on file.",
    /*  34 */ "The filename specified for extension is invalid.",
    /*  35 */ "Directory error occurred while working with file.",
    /*  36 */ "Transaction error occurred on file.",
    /*  37 */ "Transaction is active, cannot begin another.",
    /*  38 */ "Transaction control file error.",
    /*  39 */ "End transaction error on file.",
    /*  40 */ "Transaction maximum file limit reached.",
    /*  41 */ "Operation not allowed on file.",
    /*  42 */ "Incomplete accelerated access on file.",
    /*  43 */ "Invalid record address accessing file.",
    /*  44 */ "Null key path specified on file.",
    /*  45 */ "Inconsistent key flags in creation of file.",
    /*  46 */ "Access to file denied.",
    /*  47 */ "Maximum number of open files exceeded trying to open file.",
    /*  48 */ "Invalid alternate sequence definition on file.",
    /*  49 */ "Key type error on specification for file.",
    /*  50 */ "Set Owner failed. File already has an owner.",
    /*  51 */ "Invalid owner setting owner of file.",
    /*  52 */ "Error writting to cache.",
    /*  53 */ "Version of Btrieve must be 4.xx or later to access file data.",
    /*  54 */ "Variable page error during step direct operation on file.",
    /*  55 */ "Segmented or duplicate of autoincrement type in file.",
    /*  56 */ "Incomplete index. Supplemental index damaged in file.",
    /*  57 */ "Expanded memory manager error during operations on file.",
    /*  58 */ "Compression buffer too short for file.",
    /*  59 */ "File already exists and is marked undeletable.",
    /*  60 */ "Reject count reached during step/get operations on file.",
    /*  61 */ "Work space is too small for file.",
    /*  62 */ "Incorrect descriptor. Extended get/step on file failed.",
    /*  63 */ "Invalid extended insert buffer for file.",
    /*  64 */ "Filter limit reached during get next/previous in file.",
    /*  65 */ "Incorrect field offset during get/step of file.",
    /*  66 */ "Undefined error occurred during operation on file.",
    /*  67 */ "Undefined error occurred during operation on file.",
    /*  68 */ "Undefined error occurred during operation on file.",
    /*  69 */ "Undefined error occurred during operation on file.",
    /*  70 */ "Undefined error occurred during operation on file.",
    /*  71 */ "Undefined error occurred during operation on file.",
    /*  72 */ "Undefined error occurred during operation on file.",
    /*  73 */ "Undefined error occurred during operation on file.",
    /*  74 */ "Undefined error occurred during operation on file.",
    /*  75 */ "Undefined error occurred during operation on file.",
    /*  76 */ "Undefined error occurred during operation on file.",
    /*  77 */ "Undefined error occurred during operation on file.",
    /*  78 */ "Undefined error occurred during operation on file.",
    /*  79 */ "Undefined error occurred during operation on file.",
    /*  80 */ "Conflict in file. Update/delete failed due to changes.",
    /*  81 */ "Lock error. Lock table full or lock already exists on file.",
    /*  82 */ "Lost position while performing get next/previous operation.",
    /*  83 */ "Update/delete without read from inside transaction on file.",
    /*  84 */ "Record locked in file. Access to this record is denied.",
    /*  85 */ "File is locked. Another application is using this file exclusively.",
    /*  86 */ "File table is full.",
    /*  87 */ "Undefined error occurred during operation on file.",
    /*  88 */ "Undefined error occurred during operation on file.",
    /*  89 */ "Undefined error occurred during operation on file.",
    /*  90 */ "Undefined error occurred during operation on file.",
    /*  91 */ "Undefined error occurred during operation on file.",
    /*  92 */ "Undefined error occurred during operation on file.",
    /*  93 */ "Incompatible lock type for file",
    /*  94 */ "Permission Error on access to file.",
    /*  95 */ "Undefined error occurred during operation on file.",
    /*  96 */ "Undefined error occurred during operation on file.",
    /*  97 */ "Undefined error occurred during operation on file.",
    /*  98 */ "Undefined error occurred during operation on file.",
    /*  99 */ "Undefined error occurred during operation on file.",
    /* 100 */ "Undefined error occurred during operation on file.",
};

const char* btrv_error_text(int status) {
  if (status >= 0 && status <= 100) return BTRV_ERROR[status];
  // Statuses outside 0–100 are formatted into one static buffer, so each such call overwrites the
  // text an earlier one returned.
  static char unknown[64];
  std::snprintf(unknown, sizeof unknown, "Unknown record-manager status %d.", status);
  return unknown;
}

void dmerror(const char* what, const char* source, int line, int status, int fatal) {
  // Zero is success and returns at once, so a call can follow any operation without a test.
  if (status == 0) return;
  char line1[180];
  std::snprintf(line1, sizeof line1, "%s: at line %d in file  %s   (%d)", what, line, source,
                status);
  bfiles::log("%s", line1);
  // Status 300 is only logged: it skips the console and the ==>text<= line.
  if (status != 300) {
    console_printf("%s\n", line1);
    char line2[180];
    std::snprintf(line2, sizeof line2, "==>%s<=", btrv_error_text(status));
    console_printf("%s\n", line2);
    bfiles::log("%s", line2);
  }
  // A fatal error logs off through the host before exit(1), after both lines are out.
  if (fatal) {
    bfiles::host().log_off();
    std::exit(1);
  }
}

int16_t get_version(void* version5) {
  unsigned char pos[128] = {};
  char key[255] = {};
  // Version reads 5 bytes into the caller's buffer, and its status is kept in dmstatus like the
  // file modules' calls.
  uint16_t len = 5;
  dmstatus = BTRV(recman::kVersion, pos, version5, &len, key, 0);
  return dmstatus;
}

int opens(const char* path, int flags, dos::Share share, mode_t perm) {
  // Tries up to 10 times while the share open is refused with EACCES, sleeping 200 ms after each
  // refusal, so a locked file is waited on for about 2 seconds. Any other error returns -1 at
  // once.
  for (int attempt = 1; attempt <= 10; ++attempt) {
    int fd = dos::share_open(path, flags, share, perm);
    if (fd >= 0) return fd;
    if (errno != EACCES) return -1;
    dos::sleep_ms(200);
  }
  // After the last attempt errno is set to EACCES again, so the caller sees the refusal after the
  // sleeps.
  errno = EACCES;
  return -1;
}

int path_exists(const char* path, int /*kind*/) {
  // Names were case-blind on DOS, and validate_path tests upper-cased ones.
  return dos::exists_case_blind(path) ? 1 : 0;
}

int get_drive(char* drive, char* path) {
  // For example, "C:\DIR\SUB" gives drive "C:\" and leaves "DIR\SUB" in path. A name with no colon
  // gives 10, and a colon at the end gives 11.
  size_t i = 0;
  while (path[i] != '\0' && path[i] != ':') ++i;
  if (path[i] == '\0') {
    console_write(": missing in file name\n");
    return 10;
  }
  if (path[i + 1] == '\0') {
    console_write("\\ missing in file name\n");
    return 11;
  }
  // The drive takes the colon and the one character after it, the separator.
  size_t n = i + 2;
  std::memcpy(drive, path, n);
  drive[n] = '\0';
  std::memmove(path, path + i + 2, std::strlen(path + i + 2) + 1);
  return 0;
}

int get_node(char* built, char* path) {
  // An empty rest gives 1, which ends validate_path's walk.
  if (path[0] == '\0') return 1;
  size_t n = 0;
  while (path[n] != '\0' && path[n] != '/') ++n;
  if (path[n] == '/') ++n;
  size_t b = std::strlen(built);
  std::memcpy(built + b, path, n);
  built[b + n] = '\0';
  std::memmove(path, path + n, std::strlen(path + n) + 1);
  return 0;
}

int validate_path(const char* name) {
  char work[80];
  // The name is copied into 80 bytes, upper-cased and stripped of one trailing slash before the
  // first test.
  std::snprintf(work, sizeof work, "%s", name);
  for (char* p = work; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  size_t len = std::strlen(work);
  if (len > 0 && work[len - 1] == '/') work[len - 1] = '\0';
  // A path that exists as given returns 0 without the walk.
  if (path_exists(work, 0)) return 0;

  // A POSIX absolute path has no drive: its root plays that part.
  char built[160] = {};
  char rest[80];
  if (work[0] == '/') {
    std::strcpy(built, "/");
    std::snprintf(rest, sizeof rest, "%s", work + 1);
  } else {
    std::snprintf(rest, sizeof rest, "%s", work);
    char drive[80] = {};
    if (get_drive(drive, rest) != 0) return 1;
    std::strcpy(built, drive);
  }
  // The drive or root itself must exist, or the answer is 1.
  if (!path_exists(built, 0)) return 1;
  int last = 1;
  while (get_node(built, rest) == 0) last = path_exists(built, 0);
  return last ? 0 : 1;
}
