// The text of MERVASK.CFG, the mail processor's control file: the keyword
// section that fills the control record (mailcfg_rec.h) and the forward-node
// lines that become forward records (fwd_record.h). Pure parsing over text and
// one line at a time: no I/O, no log, no program exit. The mail processor applies
// it to the run; cvtool check reads the same file with it.
//
// Layer: fidonet/ includes base/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fidonet/flavour.h"
#include "fidonet/fwd_record.h"
#include "fidonet/mailcfg_rec.h"
#include "fidonet/netroute.h"

// The code of an archive name recognised by its first three characters (NONE
// by its first four, when allow_none), case-blind; -1 when none matches.
int archive_code(std::string_view word, bool allow_none);

// ---- Parsing, over one line at a time (no I/O, no program exit). ----

// A control-file error: the message of config_error and the line it names.
struct cntl_error {
  std::string message;
  std::string line;
  int line_number = 0;  // 1-based; 0 when the error concerns the whole file
};

// Splits text into lines the way MERVASK.CFG is read: a line ends at LF (a CR
// before it is dropped); a last line without LF is read as well, so an editor
// that leaves the final line end off loses nothing. Lines longer than 254
// characters are cut to 254. Returns false when no line is left.
bool next_cntl_line(std::string_view text, std::size_t& pos, std::string& line);

// "%d:%d/%d" as scanf reads it: the number of values converted (0 to 3) into
// values; blanks before each number are skipped.
int scan_address(std::string_view s, long values[3]);

// True for a line that the line rules skip: empty, only blanks, or whose first
// word begins with ";".
bool is_skipped_line(std::string_view line);

// A keyword-section line taken apart: its first word (after leading blanks) and
// the value, everything after the one blank that ends the word ("" when none).
struct keyword_line {
  std::string_view keyword;
  std::string_view value;
};
// Only blanks separate words; a line that is all blanks gives an empty keyword.
keyword_line split_keyword_line(std::string_view line);

// What the keyword section sets: the mail processor runs with it as it stands
// (mervask/mailcfg.h).
struct control_settings {
  mailcfg_rec mailcfg{};
  int16_t mailer_type = 0;         // 0 BinkleyTerm (default), 1 FrontDoor
  int16_t ok_to_create_areas = 0;  // 1 when CREATEAREAS is given
  // BINKLEY is the last mailer keyword given: the outbound is announced by
  // flow files. Without BINKLEY or FD, attach messages as with FD.
  bool binkley_outbound = false;
  // DUPES: how many message keys the dupe base keeps (0: no dupe checks).
  uint32_t dupe_limit = kDefaultDupeLimit;
  int16_t keep_dupes = 0;  // 1 when KEEPDUPES is given
  // The ROUTE lines, in file order: where local netmail goes (netroute.h).
  std::vector<route_rule> netmail_routes;
};

// What the keyword section has gathered so far: the settings, and where the
// reading stands.
struct keyword_state : control_settings {
  bool log_defined = false;
  bool forward_info = false;  // FORWARD-INFO met: the forward-node section follows
};

enum class keyword_result { skipped, applied, logpath, forward_info };

// Applies one keyword-section line (without its line end) to st.
// logpath: LOGPATH was stored in st.mailcfg.log_path (the caller opens the log).
// forward_info: the keyword section ends here.
keyword_result apply_keyword_line(std::string_view line, keyword_state& st,
                                  std::optional<cntl_error>& error);

// The required-settings check: "Missing Keyword" unless own_zone and
// netmail_area are non-zero and mail_path, msgbase_path and badecho_path are
// not a lone "/".
std::optional<cntl_error> check_required(const mailcfg_rec& cfg);

// True when a forward-node line of text (a whole MERVASK.CFG) gives a link
// password ("PW" and a value): only then is a file others can read a leak.
bool holds_link_password(std::string_view text);

enum class forward_result { skipped, record };

// Parses one forward-node line into rec (cleared first). The BT word itself,
// which binkley_type does not keep apart, goes to *bt when given (nullopt
// without one).
forward_result parse_forward_line(std::string_view line, forward_record& rec,
                                  std::optional<cntl_error>& error,
                                  std::optional<flavour>* bt = nullptr);
