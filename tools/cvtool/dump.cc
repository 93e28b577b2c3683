// cvtool dump: every record of a data file as one JSON object per line, or the
// whole text of one message.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bfiles/console.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/syscfg.h"
#include "bfiles/text.h"
#include "bfiles/turcbtrv.h"
#include "platform/dos/dos.h"
#include "platform/recman/recman.h"
#include "tools/cvtool/cli.h"
#include "tools/cvtool/commands.h"
#include "tools/cvtool/records.h"

namespace {

// Larger than any record of the system, so a foreign file's longer records are
// read whole and recognised by their length.
constexpr uint16_t kReadBuffer = 8192;

// Opens the file through BTRV with the path as the key buffer, then walks it from the first record
// to the last. Each record is printed as one JSON line. It stops at the first read error or at the
// first record whose length differs from the type's.
int dump_record_manager(const std::string& path, const record_type& t, bool secrets) {
  unsigned char pos[128] = {};
  char key[255] = {};
  // The key buffer starts zeroed, and the path must leave at least one byte free, so the copied
  // path stays NUL-terminated. A 254-character path is the longest accepted.
  if (path.size() >= sizeof key) return fail(path + ": the path is too long");
  std::memcpy(key, path.data(), path.size());
  // The buffer is sized to kReadBuffer rather than t.size. A record of another length then comes
  // back whole, and len reports its true size for the check below.
  std::vector<unsigned char> rec(kReadBuffer);
  uint16_t len = 0;
  int16_t st = BTRV(recman::kOpen, pos, rec.data(), &len, key, ACCESS_MODE);
  if (st != 0) {
    return fail(path + ": cannot be opened as " + t.type + " file: " + btrv_error_text(st) +
                " (status " + std::to_string(st) + ")");
  }
  int rc = 0;
  for (int op = recman::kGetFirst;; op = recman::kGetNext) {
    // len is both input and output: each read overwrites it with the record's length, so it is
    // reset to the buffer size before every pass.
    len = kReadBuffer;
    // The key buffer still holds the path from the open, so it is cleared before every read.
    std::memset(key, 0, sizeof key);
    st = BTRV(op, pos, rec.data(), &len, key, 0);
    // Reaching the end leaves rc at 0, so an empty file prints nothing and succeeds.
    if (st == recman::kEndOfFile) break;
    if (st != 0) {
      rc = fail(path + ": reading failed: " + btrv_error_text(st) + " (status " +
                std::to_string(st) + ")");
      break;
    }
    // Any lines already printed stay on stdout when a wrong-length record stops the dump.
    if (len != t.size) {
      rc = fail(path + ": holds records of " + std::to_string(len) + " bytes; " + t.type +
                " records are " + std::to_string(t.size) + " bytes");
      break;
    }
    std::string line = t.to_json(rec.data(), secrets) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // The close runs after both success and failure, and its status is ignored; rc keeps the first
  // error.
  len = 0;
  BTRV(recman::kClose, pos, rec.data(), &len, key, 0);
  return rc;
}

int dump_plain(const std::string& path, const record_type& t, bool secrets) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": cannot be read: " + std::strerror(errno));
  // The size comes from seeking to the end, then the stream is rewound for reading.
  in.seekg(0, std::ios::end);
  auto size = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
  if (t.kind == file_kind::kSingleRecord) {
    // MSGINFO.CV counts as zeros while it is empty.
    bool empty_ok = std::strcmp(t.type, "info") == 0 && size == 0;
    // A single-record file must match the type's size exactly. The only exception is an empty info
    // file, which is dumped below as one all-zero record.
    if (size != t.size && !empty_ok) {
      return fail(path + ": " + std::to_string(size) + " bytes; " + t.type + " files are exactly " +
                  std::to_string(t.size) + " bytes");
    }
  } else if (size % t.size != 0) {
    // For example, a 300-byte file with 128-byte records leaves 300 % 128 = 44 bytes over and is
    // rejected.
    return fail(path + ": " + std::to_string(size) + " bytes, not a whole number of " +
                std::to_string(t.size) + "-byte " + t.type + " records");
  }
  std::vector<unsigned char> rec(t.size, 0);
  // Only an empty info file reaches this point with size 0 and a single-record kind; it prints the
  // zeroed buffer.
  if (size == 0 && t.kind == file_kind::kSingleRecord) {
    std::printf("%s\n", t.to_json(rec.data(), secrets).c_str());
    return 0;
  }
  // A read fails once fewer than rec.size() bytes remain. Because the size was checked to be a
  // whole multiple, that happens only at the end, and an empty multi-record file prints nothing.
  while (in.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(rec.size()))) {
    std::string line = t.to_json(rec.data(), secrets) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}

// Line ends become "\n"; on a terminal other control bytes are shown as ^X
// so that a message cannot drive the terminal.
std::string printable_text(const std::string& text, bool terminal) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    // CR and CR LF each become a single "\n", while a lone LF is kept. For example, "a\r\nb" gives
    // "a\nb\n".
    if (b == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (terminal && ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F)) {
      out += '^';
      // Caret notation: 0x01 shows as ^A, 0x1B as ^[, and DEL as ^?.
      out += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
    } else {
      out += text[i];
    }
  }
  // Non-empty output always ends in a line end; an empty text stays empty.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

int dump_text(const std::string& number, const std::string& dir) {
  char* end = nullptr;
  errno = 0;
  unsigned long n = std::strtoul(number.c_str(), &end, 10);
  // strtoul skips leading blanks and accepts a minus sign by wrapping the value, so a leading '-'
  // is rejected by hand. The *end test rejects trailing junk such as "12x". The upper bound
  // matters where unsigned long is 64 bits wide.
  if (number.empty() || *end != '\0' || errno != 0 || n == 0 || n > 0xFFFFFFFFul ||
      number[0] == '-') {
    return fail("dump --text: '" + number + "' is not a message number");
  }
  std::string path = make_path(dir) + "MSGTXT.CV";
  // When no name matches case-blind, the path as built is kept, and the open then reports the
  // failure.
  if (auto found = dos::resolve_case_blind(path)) path = *found;
  int16_t st = open_text(path.c_str());
  if (st != 0) {
    return fail(path + ": cannot be opened: " + btrv_error_text(st) + " (status " +
                std::to_string(st) + ")");
  }
  std::string text;
  st = read_message_text(static_cast<uint32_t>(n), text);
  // The databases are closed before the status is examined, so every exit after a successful open
  // has closed them.
  close_databases();
  // Key-not-found and end-of-file both mean this number has no stored text, and they are reported
  // that way rather than as read failures.
  if (st == recman::kKeyNotFound || st == recman::kEndOfFile) {
    return fail(path + ": message " + number + " has no text");
  }
  if (st != 0) {
    return fail(path + ": reading failed: " + std::string(btrv_error_text(st)) + " (status " +
                std::to_string(st) + ")");
  }
  // Control bytes are shown as ^X only when stdout is a terminal. Piped output keeps every byte
  // apart from the line-end conversion.
  console_write(printable_text(text, isatty(STDOUT_FILENO)));
  return 0;
}

}  // namespace

int cvtool_dump(int argc, char** argv) {
  cli_args args;
  std::string error;
  if (!parse_args(argc, argv, {"--type", "--text"}, {"--secrets"}, args, error)) {
    return fail("dump: " + error);
  }
  // --text takes precedence: once it is given, --type and --secrets are ignored.
  if (args.values.count("--text")) {
    if (args.positional.size() != 1) return fail("dump: usage: cvtool dump --text N DIR");
    return dump_text(args.values["--text"], args.positional[0]);
  }
  if (args.positional.size() != 1) {
    return fail("dump: usage: cvtool dump FILE [--type TYPE] [--secrets]");
  }
  // Names are case-blind, as they were on DOS.
  std::string path = args.positional[0];
  if (auto found = dos::resolve_case_blind(path)) path = *found;
  // An explicit --type overrides recognising the type from the file name.
  const record_type* t = nullptr;
  if (args.values.count("--type")) {
    t = record_type_named(args.values["--type"]);
    if (!t) {
      return fail("dump: unknown type '" + args.values["--type"] +
                  "' (types: " + record_type_names() + ")");
    }
  } else {
    t = record_type_of_path(path);
    if (!t) {
      return fail("dump: " + path + ": the type cannot be told from the name; give --type (" +
                  record_type_names() + ")");
    }
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(path + ": " + std::strerror(errno));
  // Directories, devices and other non-regular paths are rejected before any open is attempted.
  if (!S_ISREG(st.st_mode)) return fail(path + ": not a regular file");
  bool secrets = args.has("--secrets");
  // Record-manager files are read through BTRV; every other kind is read as fixed-size records
  // straight from the file.
  if (t->kind == file_kind::kRecordManager) return dump_record_manager(path, *t, secrets);
  return dump_plain(path, *t, secrets);
}
