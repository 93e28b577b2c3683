// Record-manager status, error reporting and the shared helpers of the database
// layer: the retrying plain-file open and the path checks a failed create runs.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/dos/dos.h"

// Status of the last record-manager operation. Most operations of the data-file
// modules store their status here as well as returning it; callers may store
// results of their own here too.
extern int16_t dmstatus;

// Open mode handed to every Open (accelerated). Never changed.
inline constexpr int16_t ACCESS_MODE = -1;

// Buffer for messages built before they are reported.
extern char error_message[80];

// Status texts indexed by status, 0..100; entry 0 is empty.
extern const char* const BTRV_ERROR[101];

// The text for a status: BTRV_ERROR[status] for 0..100, "Unknown error (N)."
// style text for anything else. The pointer stays valid until the next call.
const char* btrv_error_text(int status);

// Reports a failed step. Does nothing for status 0. Otherwise logs
//   "%s: at line %d in file  %s   (%d)"   (what, line, source, status)
// and, unless status is 300, prints that line and "==>%s<=" with the status text
// on the console and logs the second line too. Non-zero fatal then calls
// the host's log_off (bfiles/host.h) and exits with code 1.
void dmerror(const char* what, const char* source, int line, int status, int fatal);

// Fills the 5-byte buffer with the record manager's version; stores and returns
// the status.
int16_t get_version(void* version5);

// Opens the plain file path with open(2) flags and perm in DOS sharing mode
// share. A lock held elsewhere (EACCES) is retried: 10 attempts 200 ms apart,
// the tenth failure returning -1 after its wait. Any other failure: -1 at once,
// errno set. Returns the descriptor.
int opens(const char* path, int flags, dos::Share share, mode_t perm);

// 1 when path names an existing file or directory, else 0; kind is ignored.
int path_exists(const char* path, int kind);

// Moves the drive prefix of path (up to the first colon and the character after
// it, "C:\") into drive (room for strlen(path) + 1 bytes). Returns 0; 10 with ": missing in file
// name" printed when path has no colon; 11 with "\ missing in file name" when the colon ends it.
int get_drive(char* drive, char* path);

// Appends to built the characters of path up to and including the next "/" (or
// to the end) and removes them from path. Returns 1 when path is empty, else 0.
// built must have room for strlen(built) + strlen(path) + 1 bytes.
int get_node(char* built, char* path);

// Checks, component by component, whether the directory of name exists; run by
// the create operations after a failed Create, for its console messages only.
// Returns 0 when the path (or its last tested prefix) exists, else 1.
int validate_path(const char* name);
