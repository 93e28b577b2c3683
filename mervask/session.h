// Mervask's session: command line, start-up and the end-of-session work. The
// fatal paths end through fatal.h.
//
// Exit codes: 0 the session ran to its end; 1 usage, control-file and most
// fatal errors; 3 a message-base file would not open (abnormal termination);
// 10 no configuration file and no CORVANE, fatal packet and archive errors;
// 11 another run holds the system (runlock.h); 12 a finished packet was left
// for the next run (close.h); 225 a message that cannot be formatted.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "mervask/operation.h"

// Start-up, first thing in main: raises the open-file limit to at least 255. A refusal
// is ignored.
void set_up();

// Parses the words of the command line (without the program name) into flags.
// Words are matched whole and case-blind against TOSS, SCAN, -R, -B; unknown
// words are ignored; a later operation word overrides an earlier one. "-R" is
// allowed only after SCAN, "-B" only while the operation is TOSS. Returns false
// on a usage error or when there are no words at all.
bool parse_cmd(const std::vector<std::string>& words, uint8_t flags[3]);

// The usage text, from the banner to the closing empty line.
std::string usage_text();

// A word that asks about the program instead of running it: "-h" or "--help"
// (the usage text) and "--version" (name and version). The first such word
// among words counts; none when there is no such word.
enum class info_request { none, help, version };
info_request find_info_request(const std::vector<std::string>& words);

// Fills run_operation().flags from argv. Answers the exit code when the run ends
// here, before anything else is touched: "-h", "--help" and "--version" print
// their answer on standard output (0); a usage error (or no argument) clears
// the console and prints the usage text (1).
std::optional<int> process_cmd(int argc, char** argv);

// The end-of-session work, owed once the control file has been read: closes
// the message header, text and area files, finishes the outbound packets, logs
// the run's summary line (run_summary.h) and closes the status screen; on a
// terminal the summary is printed again after it. Runs at most once: a fatal
// path met while it runs (fatal.h) ends it there and does not start it again.
void endmervask();

// The end of a session that ran to its end: endmervask, and the exit code: 0, or kExitOutboundLeft
// when the closing left a packet for the next run.
int end_session();
