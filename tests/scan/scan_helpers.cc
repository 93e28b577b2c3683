/*
 * Drives the mail system under test for the scan tests. post writes the text to post.txt and
 * builds a cvtool command line, adding defaults for whichever of from, to, subject and origin the
 * extra options do not name; post_ok pulls the new message number out of its output. scan runs
 * mervask SCAN in the system's directory with no input. change_area and store_header_without_text
 * open the system's database files inside the test process, edit or add one record, and close the
 * databases whether or not a step failed. count_of and contains are plain substring searches over
 * output and logs.
 */
#include "tests/scan/scan_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/text.h"
#include "mervask/store.h"
#include "platform/dos/dos.h"

namespace scantest {

RunResult post(const System& sys, const std::string& area, const std::string& text,
               const std::string& extra) {
  sys.write_file("post.txt", text);
  std::string args = "post --area " + dos::shell_quote(area);
  // Each check is a plain substring search, so "--from" appearing anywhere in extra, even inside
  // another option's quoted value, suppresses the default.
  if (extra.find("--from") == std::string::npos) args += " --from 'Joe Local'";
  if (extra.find("--to") == std::string::npos) args += " --to All";
  if (extra.find("--subject") == std::string::npos) args += " --subject 'Local news'";
  // Without --origin the message is posted with --raw; naming --origin in extra drops --raw.
  if (extra.find("--origin") == std::string::npos) args += " --raw";
  // extra is appended unquoted, so its own quoting reaches the shell as written; the file path
  // always comes last.
  args += " " + extra + " " + dos::shell_quote(sys.path("post.txt"));
  return sys.cvtool(args);
}

std::string post_ok(const System& sys, const std::string& area, const std::string& text,
                    const std::string& extra) {
  RunResult r = post(sys, area, text, extra);
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string lead = "message ";
  std::size_t at = r.output.find(lead);
  // On failure the EXPECT_EQ above has already recorded the test failure; the empty string tells
  // callers there is no number.
  if (r.status != 0 || at == std::string::npos) return "";
  // The number runs from just after "message " to the next blank: for "message 12 stored" it is
  // "12". With no blank after it, end is npos and substr takes the rest of the output.
  std::size_t end = r.output.find(' ', at + lead.size());
  return r.output.substr(at + lead.size(), end - at - lead.size());
}

RunResult scan(const System& sys, const std::string& switches) {
  // The macro is a string literal joined to its neighbours at compile time, and </dev/null gives
  // the run no input.
  return tosstest::run("cd " + dos::shell_quote(sys.dir()) +
                       " && " CORVANE_BIN_DIR "/mervask SCAN " + switches + " </dev/null");
}

namespace {

bool open_base(const System& sys) {
  // The && chain stops at the first call that does not return 0; both callers call close_databases
  // afterwards either way.
  return open_areas(sys.path("AREAINFO.CV").c_str()) == 0 &&
         open_header(sys.path("MSGHDR.CV").c_str()) == 0 &&
         open_text(sys.path("MSGTXT.CV").c_str()) == 0 &&
         setup_info((sys.dir() + "/").c_str()) == 0;
}

}  // namespace

bool change_area(const System& sys, const std::string& tag,
                 const std::function<void(areas_rec&)>& change) {
  // Any non-zero return leaves ok false and skips the edit; change works on a copy of areas_info,
  // and only update_areas writes it back.
  bool ok = open_base(sys) && get_net_areas(tag.c_str()) == 0 && set_key_to_areanumber() == 0;
  if (ok) {
    areas_rec rec = areas_info;
    change(rec);
    ok = update_areas(rec) == 0;
  }
  close_databases();
  return ok;
}

uint32_t store_header_without_text(const System& sys, const std::string& tag, int month) {
  uint32_t number = 0;
  if (open_base(sys) && get_net_areas(tag.c_str()) == 0) {
    const uint32_t area = areas_info.area_number;
    // The number is drawn and tied to the area before the header exists; if insert_header fails
    // the caller just gets 0.
    number = take_msg_number();
    msgtoarea(area, number);
    header_rec h{};
    h.area_number = area;
    h.msg_number = number;
    std::strcpy(h.to_user, "ALL");
    std::strcpy(h.from_user, "Nobody");
    std::strcpy(h.subject, "No text");
    h.msg_day = 1;
    h.msg_month = static_cast<uint8_t>(month);
    // Day and year are fixed; month is narrowed to uint8_t, so a value above 255 wraps.
    h.msg_year = 2026;
    if (insert_header(h) != 0) number = 0;
  }
  close_databases();
  return number;
}

int count_of(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // Each search resumes after the whole match, so overlaps are not counted: "aaaa" holds "aa"
  // twice, not three times.
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace scantest
