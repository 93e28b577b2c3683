// The services the database layer asks of the program it runs in: a line in
// the log, the directory-text fix, and the last word before a fatal exit.
//
// Each program's main installs its own host with set_host before it touches a
// data file. Until one is installed (and in tests that need nothing more) the
// layer uses the default: log lines go to standard error, fix_path appends
// "/", log_off does nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace bfiles {

class Host {
 public:
  virtual ~Host() = default;

  // Writes one line (without a line end of its own) to the host's log.
  virtual void log(std::string_view line);

  // Appends the host's directory separator to the NUL-terminated text in path
  // (a buffer of capacity bytes) when its last character is not one and there
  // is room for it. The default is base::append_slash.
  virtual void fix_path(char* path, std::size_t capacity);

  // Called when the layer ends the program for a fatal error; the layer exits
  // with code 1 when it returns. The mail processor ends its run here through
  // its fatal path, the file-area converter after a key press.
  virtual void log_off();
};

// The installed host, or the default one.
Host& host();

// Installs h (not owned; it must outlive its use); nullptr puts the default
// back.
void set_host(Host* h);

// Formats one line printf-style and passes it to host().log.
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace bfiles
