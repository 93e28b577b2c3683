/*
 * Turns the command line into the run's operation flags, and closes the session. process_cmd first
 * looks for a help or version word, which ends the run before any parsing. Otherwise parse_cmd
 * fills run_operation().flags, and a refused command line ends through usage_end with code 1.
 * endmervask closes the message-base files and the packets and keeps closepackets' answer in
 * closing_status, which end_session returns after it.
 */
#include "mervask/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "bfiles/areas.h"
#include "bfiles/header.h"
#include "bfiles/text.h"
#include "corvane_version.h"
#include "mervask/close.h"
#include "mervask/fatal.h"
#include "mervask/log.h"
#include "mervask/msgnumbers.h"
#include "mervask/pacing.h"
#include "mervask/run_summary.h"
#include "mervask/screen.h"
#include "platform/dos/dos.h"

namespace {

// The command words; the position is the word's code.
constexpr const char* kWords[] = {"TOSS", "SCAN", "-R", "-B"};

// Lengths are compared first, so strncasecmp over that size matches whole words only: "toss" gives
// 0, while "TO" or "-RX" give -1.
int word_code(std::string_view word) {
  for (int code = 0; code < 4; ++code) {
    std::string_view w = kWords[code];
    if (w.size() != word.size()) continue;
    if (strncasecmp(w.data(), word.data(), w.size()) == 0) return code;
  }
  return -1;
}

int usage_end() {
  // Clear the console first, as the program always did; in a pipe the escape
  // would only be noise.
  if (mervask::screen_shown()) std::fputs("\033[H\033[2J", stdout);
  std::fputs(usage_text().c_str(), stdout);
  return 1;
}

}  // namespace

void set_up() {
  dos::raise_open_file_limit(255);
}

bool parse_cmd(const std::vector<std::string>& words, uint8_t flags[3]) {
  // Clearing first means any word absent from the line leaves its flag at 0.
  std::memset(flags, 0, 3);
  if (words.empty()) return false;
  for (const auto& word : words) {
    switch (word_code(word)) {
      case 0:
        flags[SESSION_OPERATION] = OPERATION_TOSS;
        break;
      case 1:
        flags[SESSION_OPERATION] = OPERATION_SCAN;
        break;
      case 2:
        // The check sees only the words before it: "SCAN -R TOSS" passes and ends as TOSS with the
        // rescan flag still set.
        if (flags[SESSION_OPERATION] != OPERATION_SCAN) return false;
        flags[SESSION_RESCAN] = 1;
        break;
      case 3:
        if (flags[SESSION_OPERATION] != OPERATION_TOSS) return false;
        flags[SESSION_RETOSS] = 1;
        break;
      // Unknown words fall here and leave the flags as they are.
      default:
        break;
    }
  }
  return true;
}

std::string usage_text() {
  return "Mervask<tm> Professional Mail Handling System v1.00\n"
         "\n"
         "Usage: MERVASK <operation> [switches]\n"
         "\n"
         "<operation> :\n"
         "TOSS           toss messages to Dunmarch message base\n"
         "   switches:\n"
         "       -B      try retoss of badecho packets\n"
         "SCAN           scan messages from Dunmarch message base\n"
         "   switches:\n"
         "       -R      rescan entire message base for out messages\n"
         "\n";
}

info_request find_info_request(const std::vector<std::string>& words) {
  for (const auto& word : words) {
    if (word == "-h" || word == "--help") return info_request::help;
    if (word == "--version") return info_request::version;
  }
  return info_request::none;
}

std::optional<int> process_cmd(int argc, char** argv) {
  // argv[0], the program name, is left out, so words holds only what the user typed.
  std::vector<std::string> words(argv + 1, argv + argc);
  switch (find_info_request(words)) {
    case info_request::help:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case info_request::version:
      std::printf("mervask %s\n", CORVANE_VERSION);
      return 0;
    case info_request::none:
      break;
  }
  // The flags are filled in place in run_operation(). A false answer, which includes an empty
  // line, prints the usage text and answers 1.
  if (!parse_cmd(words, run_operation().flags)) return usage_end();
  return std::nullopt;
}

namespace {
int closing_status = 0;
}  // namespace

void endmervask() {
  // ran is set before any closing step. A fatal path met during the closing that calls back here
  // then returns at once instead of closing the files a second time.
  static bool ran = false;
  if (ran) return;
  ran = true;
  // Also after an abort: numbers reserved for work taken back are not counted.
  if (message_numbers_in_use()) check_message_numbers();
  close_header();
  close_text();
  close_areas();
  // endmervask answers nothing, so closepackets' result is kept here for end_session to return.
  closing_status = closepackets();
  // Elapsed seconds are counted from the start time held in run_operation().
  const std::string summary = mervask::summary_line(
      mervask::run_totals, static_cast<long>(std::time(nullptr) - run_operation().started));
  logprintf("%s", summary.c_str());
  mervask::end_screen();
  // The screen is wiped on closing; a watching operator keeps the totals.
  if (mervask::screen_shown()) std::printf("%s\n", summary.c_str());
}

int end_session() {
  endmervask();
  return closing_status;
}
