/*
 * Recognises FidoNet mail-archive names, finds an archive's type from its first bytes, and expands
 * archiver command templates. ark reads ten leading bytes and falls back to test_arj, which opens
 * the file again and passes it to read_header for the ARJ marker scan. All progress and error text
 * from ark and test_arj goes through console. console writes to the sink set by set_arc_console
 * when there is one, else to the open DOS window, else to the plain console. mkcmd's result lives
 * in one static buffer, so each call overwrites the previous command.
 */
#include "mervask/w_arc.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bfiles/console.h"
#include "mervask/log.h"
#include "mervask/screen.h"
#include "platform/dos/dos.h"

namespace {

// The index found here is compared with dos::now().weekday as is.
constexpr const char* kDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// A function-local static, created on first use; an empty std::function counts as no sink set.
std::function<void(std::string_view)>& console_sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

// The console of the original ran into whatever text window was current: the
// DOS window while unpacking, else the plain console.
void console(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void console(const char* fmt, ...) {
  // vsnprintf cuts text longer than 511 characters and always terminates the buffer.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (console_sink()) {
    console_sink()(buf);
  } else if (mervask::dos_window_open()) {
    mervask::dos_window_output(buf);
  } else {
    console_write(buf);
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Each byte goes through unsigned char because std::toupper on a negative char is undefined;
// strings of different length never match.
bool equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (std::toupper(x) != std::toupper(y)) return false;
  }
  return true;
}

// The ARJ scan looks for no marker at or past offset 25,000 from the file's start, and it accepts
// a basic-header size of at most 2600 bytes.
constexpr long kArjScanEnd = 25000;
constexpr int kArjMaxHeader = 2600;

}  // namespace

void set_arc_console(std::function<void(std::string_view)> sink) {
  console_sink() = std::move(sink);
}

int mailfile(const char* name, int show, bool* today) {
  if (today != nullptr) *today = false;
  std::string_view full(name);
  // The directory part goes first: on this host directory names may hold dots.
  const std::size_t slash = full.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? full : full.substr(slash + 1);
  const std::size_t dot = file.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string base(file.substr(0, dot));
  std::string_view ext = file.substr(dot + 1);
  // A name ending in a bare dot has no extension. Otherwise the last character is dropped, so
  // "MO1" leaves "MO", while a one-character extension leaves "", which matches no day code.
  if (ext.empty()) return 0;
  ext.remove_suffix(1);

  int day = -1;
  for (int i = 0; i < 7; ++i) {
    if (equal_ignore_case(ext, kDayCodes[i])) {
      day = i;
      break;
    }
  }
  if (day < 0) return 0;
  if (today != nullptr && day == dos::now().weekday) *today = true;

  unsigned int a = 0, b = 0;
  // Both fields must convert: "0000FFFE" gives a = 0 and b = 0xFFFE, while a base of only four hex
  // digits leaves b unread and answers 0.
  if (std::sscanf(base.c_str(), "%4x%4x", &a, &b) < 2) return 0;
  if (show == 1) mervask::wprintf(15, "Found Mail: '%s' ", name);
  return 1;
}

bool todays_mailfile(const char* name) {
  bool today = false;
  return mailfile(name, 0, &today) == 1 && today;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

int ark(const char* path, std::string& type) {
  type.clear();
  // The path is printed first, so an open or read error that follows lands on the same console
  // line.
  console("File: %s", path);
  File f(std::fopen(path, "rb"));
  if (!f) {
    console(" Open error: %s\n", std::strerror(errno));
    return 1;
  }
  unsigned char head[10];
  const std::size_t got = std::fread(head, 1, sizeof head, f.get());
  const bool failed = std::ferror(f.get()) != 0;
  // errno is kept before the file is closed, because fclose may change it.
  const int read_errno = errno;
  f.reset();
  if (got < sizeof head) {
    // A short file sets no errno; say so rather than print a stale error.
    console(" Read error: %s\n", failed ? std::strerror(read_errno) : "file too short");
    return 1;
  }

  // toupper makes the letter tests case-blind, so both 'p' and 'P' give ZIP; it leaves 0x1A
  // unchanged.
  const int first = std::toupper(head[0]);
  if (first == 0x1A) {
    // The second byte is read as signed: 0x0A gives ARC, 0x0B gives PAK, and any byte from 0x80 up
    // is negative and gives ARC.
    type = static_cast<signed char>(head[1]) <= 10 ? "ARC" : "PAK";
  } else if (first == 'M') {
    type = "EXE";
  } else if (first == 'P') {
    type = "ZIP";
  } else if (first == 'Z') {
    type = "ZOO";
  } else if (head[2] == '-' && head[3] == 'l' && head[4] == 'h' && head[6] == '-') {
    type = "LZH";
  } else if (test_arj(path) == 1) {
    type = "ARJ";
  } else {
    // An unknown type still answers 0 with type left empty; only an unreadable or short file
    // answers 1.
    console(" Unknown");
    console(" %X %c", head[0], head[0]);
    logprintf("Archive type Unknown %X %c", head[0], head[0]);
  }
  return 0;
}

int read_header(std::FILE* file) {
  // Offsets count from the file's start, so a scan that begins at position p covers only 25,000 -
  // p bytes. The four extra bytes let a marker near the limit still have its size bytes.
  const long start = std::ftell(file);
  std::string buf;
  buf.resize(static_cast<std::size_t>(kArjScanEnd) + 4);
  const std::size_t n = std::fread(buf.data(), 1, buf.size(), file);
  buf.resize(n);
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(buf[i]); };
  for (std::size_t h = 0; start + static_cast<long>(h) < kArjScanEnd && h + 1 < n; ++h) {
    if (at(h) != 0x60 || at(h + 1) != 0xEA) continue;
    if (h + 3 >= n) return 0;  // the size cannot be read: end of file
    // The size is little-endian and signed, so 0x00 0x80 gives a negative size and is rejected,
    // and 0x28 0x0A gives 2600, the largest size accepted. A rejected size does not end the scan.
    const auto size = static_cast<int16_t>(at(h + 2) | (at(h + 3) << 8));
    if (size >= 1 && size <= kArjMaxHeader) return 1;
  }
  return 0;
}

int test_arj(const char* path) {
  File f(std::fopen(path, "rb"));
  if (!f) {
    console(" Open error: %s\n", std::strerror(errno));
    return 0;
  }
  return read_header(f.get());
}

const char* mkcmd(const char* command_template, const char* arcname, const char* filename) {
  // Holds kCommandMax characters plus the terminator, and every call shares it.
  static char result[kCommandMax + 1];
  const std::string_view tmpl(command_template);
  // Placeholders are found in the template itself, so that a value holding
  // "$FILENAME" cannot open its own quoting.
  struct Slot {
    std::size_t pos;
    std::size_t len;
    std::string value;
  };
  std::vector<Slot> slots;
  // Only the first occurrence of each key is replaced; any later one is copied as literal text.
  const auto add = [&](std::string_view key, const char* value) {
    const std::size_t pos = tmpl.find(key);
    if (pos == std::string_view::npos) return;
    const std::string_view v(value != nullptr ? value : "");
    slots.push_back({pos, key.size(), v.empty() ? std::string() : dos::shell_quote(v)});
  };
  add("$ARCNAME", arcname);
  add("$FILENAME", filename);
  // The copy loop needs the slots in template order. For example, "$FILENAME $ARCNAME" finds
  // $ARCNAME at 10 and $FILENAME at 0, so the two are swapped.
  if (slots.size() == 2 && slots[1].pos < slots[0].pos) std::swap(slots[0], slots[1]);
  // The two keys cannot overlap: "$ARCNAME" and "$FILENAME" share no tail.

  std::string out;
  std::size_t from = 0;
  for (const Slot& s : slots) {
    // from then skips the key: a key at 6 of length 8 resumes the copy at 14.
    out.append(tmpl.substr(from, s.pos - from));
    out += s.value;
    from = s.pos + s.len;
  }
  out.append(tmpl.substr(from));

  if (out.size() > static_cast<std::size_t>(kCommandMax)) {
    // A cut command would run something other than what was configured.
    logprintf("Command longer than %d characters, not run: %s", kCommandMax, command_template);
    // The caller gets an empty command, not a truncated one; the log line shows the template, not
    // the expanded text.
    result[0] = '\0';
    return result;
  }
  std::memcpy(result, out.c_str(), out.size() + 1);
  return result;
}
