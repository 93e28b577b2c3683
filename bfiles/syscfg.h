// The system configuration record CVCONFIG.nnn, where it is found, and the
// message-base directory taken from it. No program state: the programs decide
// what a missing or wrong record means (the mail processor ends its run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// syscfg: the bulletin-board system's configuration record, exactly 4428 bytes.
// Its version is told by its size alone. Only one field is read here:
//
//   offset  size  field
//   0       318   (the board's own settings, not read)
//   318     80    msgbase_path: message-base directory, NUL-terminated, with or
//                 without a trailing "/"
//   398     4030  (the board's own settings, not read)
#pragma pack(push, 1)
struct syscfg {
  uint8_t head[318];
  char msgbase_path[80];
  uint8_t tail[4030];
};
#pragma pack(pop)
static_assert(sizeof(syscfg) == 4428);
static_assert(offsetof(syscfg, msgbase_path) == 318);
static_assert(offsetof(syscfg, tail) == 398);

// The configuration file is read with a request for this many bytes; a file of
// the right version gives exactly sizeof(syscfg).
inline constexpr std::size_t kSyscfgReadSize = 4528;

// Copies src and appends "/" when it does not already end with one; an empty
// src gives "/".
std::string make_path(std::string_view src);

// The message-base directory of a configuration file's bytes (as read with a
// request of kSyscfgReadSize): make_path of the field at offset 318, or
// nullopt when bytes is not exactly sizeof(syscfg) long.
std::optional<std::string> msgbase_dir_of(std::string_view bytes);

// "CVCONFIG.<node, 3 digits>".
std::string config_file_name(int node);

// Where get_directories finds the configuration file of node: the name that
// opens in the current directory, else on PATH, else in the directory named by
// CORVANE (nullopt when none opens).
std::optional<std::string> find_config_file(int node);

// Up to kSyscfgReadSize bytes of the file at path, read as one DOS read;
// nullopt (errno set) when it cannot be opened.
std::optional<std::string> read_config_bytes(const std::string& path);
