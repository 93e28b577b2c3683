/*
 * Builds log entries from printf-style formats and appends each one to the log file through a
 * fresh open under an exclusive share lock. Each entry is prefixed with a time text cut from the C
 * library's calendar string, and the session separator carries a date text cut from the same
 * string. It also supplies the database layer's host, the alarm sequence, password masking and the
 * fatal path for control-file errors.
 */
#include "mervask/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bfiles/host.h"
#include "mervask/errline.h"
#include "mervask/fatal.h"
#include "mervask/mailcfg.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "platform/dos/dos.h"

namespace {

// Appends text to the log under an exclusive lock; any failure drops it.
void append_to_log(const std::string& text) {
  int fd = dos::share_open(config().mailcfg.log_path, O_RDWR | O_CREAT | O_APPEND,
                           dos::Share::kDenyReadWrite, 0666);
  // When the open fails, for example because another program holds the lock, the entry is dropped.
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte or failed write ends the loop, so the rest of the text is lost rather than
    // retried.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Runs of blanks separate words, so the padded day in "Dec  5" comes out as the single word "5".
std::vector<std::string_view> blank_separated_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The standard calendar text of now ("Thu Dec  5 14:07:09 1991\n"), or ""
// when the clock cannot be turned into one.
std::string calendar_text_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  char buf[64];
  if (localtime_r(&t, &tm) == nullptr || asctime_r(&tm, buf) == nullptr) return {};
  return buf;
}

}  // namespace

// Words 0 to 2 are weekday, month and day, and word 4 is the year with its line ending stripped:
// "Thu Dec  5 14:07:09 1991\n" gives "Thu Dec 5 1991".
std::optional<std::string> date_of_calendar_text(std::string_view text) {
  auto words = blank_separated_words(text);
  if (words.size() < 5) return std::nullopt;
  std::string_view year = words[4];
  while (!year.empty() && (year.back() == '\n' || year.back() == '\r')) year.remove_suffix(1);
  if (year.empty()) return std::nullopt;
  std::string date;
  date.append(words[0]).append(" ").append(words[1]).append(" ").append(words[2]);
  date.append(" ").append(year);
  return date;
}

std::optional<std::string> time_of_calendar_text(std::string_view text) {
  auto words = blank_separated_words(text);
  // Word 3 is the clock time, e.g. "14:07:09".
  if (words.size() < 4) return std::nullopt;
  return std::string(words[3]);
}

const char* log_date() {
  static char date_buf[64];
  auto date = date_of_calendar_text(calendar_text_now());
  if (!date) {
    mervask::_error(1);
    std::snprintf(date_buf, sizeof date_buf, "Date Error");
  } else {
    std::snprintf(date_buf, sizeof date_buf, "%s", date->c_str());
  }
  return date_buf;
}

const char* log_time() {
  static char time_buf[32];
  auto time = time_of_calendar_text(calendar_text_now());
  if (!time) {
    mervask::_error(1);
    std::snprintf(time_buf, sizeof time_buf, "Time Error");
  } else {
    std::snprintf(time_buf, sizeof time_buf, "%s", time->c_str());
  }
  return time_buf;
}

int init_log() {
  if (config().mailcfg.log_path[0] == '\0') return 1;
  char line[128];
  std::snprintf(line, sizeof line, "\n----------  %s, MERVASK\n", log_date());
  append_to_log(line);
  return 0;
}

int vlog_entry(const char* fmt, va_list ap) {
  if (config().mailcfg.log_path[0] == '\0') return 1;
  char message[kLogMessageMax + 1];
  // vsnprintf truncates to kLogMessageMax characters; only a negative result, which is a format
  // error, is fatal.
  int n = std::vsnprintf(message, sizeof message, fmt, ap);
  if (n < 0) mervask::fatal_exit(225);
  std::string_view text(message, std::strlen(message));
  // The message is cut again to its first 212 characters, so a 259-character message loses its
  // last 47.
  if (text.size() > kLogEntryMessageMax) text = text.substr(0, kLogEntryMessageMax);
  std::string entry = "  ";
  entry.append(log_time()).append("  ").append(text).append("\n");
  append_to_log(entry);
  return 0;
}

int log_entry(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int result = vlog_entry(fmt, ap);
  va_end(ap);
  return result;
}

void logprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vlog_entry(fmt, ap);
  va_end(ap);
}

namespace {

class DatabaseHost : public bfiles::Host {
 public:
  // The line is copied because a string_view need not end in NUL, and passing it through "%s"
  // keeps percent signs in it from being read as format.
  void log(std::string_view line) override {
    const std::string text(line);
    log_entry("%s", text.c_str());
  }
  // The database layer's fatal errors end the run through the one way out.
  void log_off() override { mervask::fatal_exit(1); }
};

}  // namespace

bfiles::Host& mervask::database_host() {
  static DatabaseHost host;
  return host;
}

int alert() {
  static constexpr int kTones[] = {960, 1040, 800, 1240, 1040, 800, 1240, 960};
  mervask::_error(1);
  for (int frequency : kTones) mervask::tone(frequency, 250);
  mervask::speaker_off();
  mervask::pause_for_operator(2000);
  return 0;
}

std::string mask_passwords(std::string_view line) {
  std::string out(line);
  bool after_pw = false;
  std::size_t i = 0;
  while (i < out.size()) {
    if (out[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < out.size() && out[i] != ' ') ++i;
    std::string_view word(out.data() + start, i - start);
    // Clearing after_pw means only the single word after "PW" is masked.
    if (after_pw) {
      // A fixed-width mask, so the log does not tell the password's length.
      out.replace(start, i - start, "********");
      // Resuming after the eight asterisks keeps the scan position right, whatever the length of
      // the replaced word.
      i = start + 8;
      after_pw = false;
    } else {
      // Only a word of exactly two letters counts, so "PWD" leaves the next word alone; "PW
      // secret" becomes "PW ********".
      after_pw = word.size() == 2 && (word[0] == 'P' || word[0] == 'p') &&
                 (word[1] == 'W' || word[1] == 'w');
    }
  }
  return out;
}

void config_error(const char* message, const char* line, int line_number) {
  mervask::wprintf(15, "Error reading config!");
  logprintf("Error reading config");
  // The same masked text goes to both the log and the error line.
  const std::string shown = mask_passwords(line);
  logprintf("%s:%s,", message, shown.c_str());
  if (line_number > 0) {
    mervask::error_line("MERVASK.CFG:%d: %s: %s", line_number, message, shown.c_str());
  } else {
    mervask::error_line("MERVASK.CFG: %s", message);
  }
  alert();
  mervask::fatal_exit(1);
}
