// Mervask's log file and operator alerts.
//
// The log is a plain text file named by mailcfg.log_path (LOGPATH in
// MERVASK.CFG); an empty name means the session keeps no log. It is never
// truncated: each session starts with a separator
//   "\n----------  %s, MERVASK\n"   (date text)
// and every entry is one line
//   "  %s  %s\n"                     (time text, message)
// Lines end in LF. The file is opened, appended to under an exclusive lock and
// closed for every line, so a line that cannot be written (missing directory,
// lock held by another program, disk full) is dropped and the session goes on.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace bfiles {
class Host;
}

// A formatted message holds at most this many characters...
inline constexpr int kLogMessageMax = 259;
// ...and the message part of an entry line at most this many; longer messages
// are cut to it.
inline constexpr int kLogEntryMessageMax = 212;

// Writes one printf-style entry to the log (nothing when there is no log).
void logprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The host mervask's main installs for the database layer (bfiles/host.h): its
// lines go to this log as entries, directory texts get "/", and its fatal
// errors end the run through the fatal path with exit code 1.
namespace mervask {
bfiles::Host& database_host();
}

// logprintf with its result: 1 when there is no log (nothing is formatted),
// 0 otherwise, also when the line could not be written. A format error ends
// the program with exit code 225.
int vlog_entry(const char* fmt, va_list ap);
int log_entry(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes the session separator. 1 when log_path is empty, else 0 (also when
// the file could not be opened).
int init_log();

// "Thu Dec 5 1991": weekday, month, day of month without leading blank or zero,
// year; "Date Error" (and the Errors lamp) when the clock text cannot be split.
// Points into a static buffer that the next call overwrites.
const char* log_date();
// "14:07:09", or "Time Error" (and the Errors lamp). Static buffer as above.
const char* log_time();

// The date and time texts of a standard calendar text
// ("Thu Dec  5 14:07:09 1991\n"); nullopt when a word is missing.
std::optional<std::string> date_of_calendar_text(std::string_view text);
std::optional<std::string> time_of_calendar_text(std::string_view text);

// Lights the Errors lamp, plays the eight alarm tones (250 ms each) and waits
// 2000 ms; in batch mode it does not wait. Returns 0.
int alert();

// The common end of every control-file error: "Error reading config!" on the
// message line, "Error reading config" and "<message>:<line>," in the log (the
// word after each "PW" shown as asterisks), alert(), exit code 1. A batch run
// also says "MERVASK.CFG:<line_number>: <message>: <line>" on standard error
// (without number and line when line_number is 0), so an error above LOGPATH
// is seen too.
[[noreturn]] void config_error(const char* message, const char* line, int line_number = 0);

// line with the word after every "PW" word (any case) replaced by asterisks.
std::string mask_passwords(std::string_view line);
