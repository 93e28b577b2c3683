// cvtool check [DIR]: reads CVCONFIG.000 and MERVASK.CFG the way mervask does
// when run in DIR, and reports every problem at once, one line each, as
// "FILE:LINE: what" (or "FILE: what" for the file as a whole). Exit code 0 and
// "ok" only when nothing was found. Lines of MERVASK.CFG are never echoed, so
// link passwords stay out of the report.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bfiles/syscfg.h"
#include "fidonet/cntl_parse.h"
#include "fidonet/fwd_record.h"
#include "platform/dos/dos.h"
#include "tools/cvtool/cli.h"
#include "tools/cvtool/commands.h"

namespace {

// Collects problems in the order found, so all of them are printed together at the end.
struct report {
  std::vector<std::string> problems;
  void add(std::string text) { problems.push_back(std::move(text)); }
};

// Only blanks separate words: "  PACK ZIP zip -a" gives "PACK", and an all-blank line gives an
// empty string.
std::string first_word(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find(' ', start);
  return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string upper(std::string text) {
  // The cast to unsigned char keeps toupper's argument in range for bytes above 0x7F.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The words of mervask's control-file messages, said for a sysop reading a
// report; forward says which section the line is in.
std::string describe(const cntl_error& error, std::string_view line, bool forward) {
  // Matches the parser's message texts exactly; any other message is passed through unchanged.
  const std::string& m = error.message;
  if (m == "Invalid keyword") return "unknown keyword " + first_word(line);
  if (m == "Bad archive type") {
    return forward ? "no known archiver after the address (ZIP, ZOO, PAK, ARC, ARJ, LHA, LZH "
                     "or NONE)"
                   : "unknown archive type after " + upper(first_word(line)) +
                         " (ZIP, ZOO, PAK, ARC, ARJ, LHA, LZH, after one blank)";
  }
  if (m == "Attempt to define Log name twice") return "LOGPATH given a second time";
  if (m == "Bad forward node rec") return "bad address '" + first_word(line) + "' (zone:net/node)";
  if (m == "Missing password") return "PW without a password";
  if (m == "Missing Binkley packet type") return "BT without a type (NORMAL, HOLD, CRASH, DIRECT)";
  if (m == "Invalid Binkley packet type") return "unknown BT type (NORMAL, HOLD, CRASH, DIRECT)";
  return m;
}

// True when program can be run as the interpreter would find it: a name with
// "/" as it stands, otherwise in a directory of PATH.
bool on_path(const std::string& program) {
  // A candidate counts only if it is a regular file that access lets the real user execute.
  auto runnable = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return runnable(program);
  // Without PATH the search falls back to /usr/bin and /bin.
  std::string path = dos::env("PATH").value_or("/usr/bin:/bin");
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
    // An empty PATH entry stands for the current directory, so "/bin::/usr/bin" also tries "./"
    // followed by the program.
    if (runnable((dir.empty() ? "." : dir) + "/" + program)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// nullopt when dir is a directory mervask can list and write in, else why not.
std::optional<std::string> directory_problem(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return errno == ENOTDIR ? "is not a directory" : "does not exist";
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  // Read is needed to list the directory, write to create files in it and execute to reach them.
  if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return "is not readable and writable";
  return std::nullopt;
}

void check_system_config(report& r) {
  // Each early return skips the later checks, which need what the earlier ones found.
  const std::string plain = config_file_name(0);
  auto found = find_config_file(0);
  if (!found) {
    r.add(plain + ": not found here, on PATH or in the CORVANE directory");
    return;
  }
  auto bytes = read_config_bytes(*found);
  if (!bytes) {
    r.add(*found + ": cannot be read: " + std::strerror(errno));
    return;
  }
  auto dir = msgbase_dir_of(*bytes);
  if (!dir) {
    r.add(*found + ": " + std::to_string(bytes->size()) +
          " bytes, not a configuration record of this version (4428 bytes)");
    return;
  }
  if (*dir == "/") {
    r.add(*found + ": the message base directory is empty");
    return;
  }
  if (auto why = directory_problem(*dir)) {
    r.add(*found + ": message base directory '" + *dir + "' " + *why);
    return;
  }
  // Each missing file is reported on its own; names are matched regardless of case.
  for (const char* name : {"MSGHDR.CV", "MSGTXT.CV", "AREAINFO.CV"}) {
    if (!dos::exists_case_blind(*dir + name))
      r.add(*found + ": message base directory '" + *dir + "' has no " + name +
            " (cvtool init makes one)");
  }
}

// Where each keyword was last given, for the checks after the section.
using keyword_lines = std::map<std::string, int>;

// Runs only after apply_keyword_line accepted the line, so st already holds the values it stored.
void check_keyword(report& r, const std::string& at, const std::string& keyword,
                   std::string_view line, const keyword_state& st) {
  const std::string_view value = split_keyword_line(line).value;
  if (keyword == "NODE") {
    long v[3] = {0, 0, 0};
    // Anything but three numbers, or a zone of 0 or below, is refused.
    if (scan_address(value, v) != 3 || v[0] <= 0)
      r.add(at + "bad address '" + std::string(value) + "' after NODE (zone:net/node)");
  } else if (keyword == "NETMAIL") {
    // Reported when the line left the stored netmail area at 0.
    if (st.mailcfg.netmail_area == 0) r.add(at + "NETMAIL needs an area number from 1 to 65535");
  } else if (keyword == "PACK" || keyword == "UNPACK") {
    // The archiver named after PACK or UNPACK selects the command template, and the first word of
    // that template is the program looked up on PATH.
    const int code = archive_code(value, false);
    const auto& templates = keyword == "PACK" ? st.mailcfg.pack_cmd : st.mailcfg.unpack_cmd;
    std::string program = first_word(templates[code]);
    if (program.empty()) {
      r.add(at + keyword + " " + archive_names[code] + " has no command");
    } else if (!on_path(program)) {
      r.add(at + "archiver '" + program + "' of " + keyword + " " + archive_names[code] +
            " not found on PATH");
    }
  }
}

// Only keywords that were given are checked, since missing ones are reported by the caller;
// seen.at gives the line of the last occurrence.
void check_paths(report& r, const std::string& file, const keyword_lines& seen,
                 const mailcfg_rec& cfg) {
  auto at = [&](const char* keyword) {
    return file + ":" + std::to_string(seen.at(keyword)) + ": ";
  };
  const struct {
    const char* keyword;
    const char* path;
  } dirs[] = {{"MAILPATH", cfg.mail_path},
              {"BADECHO", cfg.badecho_path},
              {"OUTBOUND", cfg.outbound_path},
              {"FDNETDIR", cfg.fdnet_path}};
  for (const auto& d : dirs) {
    if (!seen.count(d.keyword)) continue;
    if (auto why = directory_problem(d.path))
      r.add(at(d.keyword) + d.keyword + " directory '" + d.path + "' " + *why);
  }
  // The directory is everything up to and including the last '/', e.g. "logs/" for "logs/run.log",
  // or "." without one; a log not yet there passes, an existing one must be writable.
  if (seen.count("LOGPATH") && cfg.log_path[0] != '\0') {
    std::string log = cfg.log_path;
    std::size_t slash = log.rfind('/');
    std::string dir = slash == std::string::npos ? "." : log.substr(0, slash + 1);
    struct stat st {};
    if (auto why = directory_problem(dir)) {
      r.add(at("LOGPATH") + "directory of the log '" + dir + "' " + *why);
    } else if (::stat(log.c_str(), &st) == 0 && ::access(log.c_str(), W_OK) != 0) {
      r.add(at("LOGPATH") + "log '" + log + "' is not writable");
    }
  }
}

void check_forward_section(report& r, const std::string& file, std::string_view text,
                           std::size_t pos, int line_number, const mailcfg_rec& cfg) {
  // The last line the main loop counted is the section header, kept for the missing-default
  // message.
  const int section_line = line_number;
  bool has_default = false;
  std::string line;
  std::optional<cntl_error> error;
  while (next_cntl_line(text, pos, line)) {
    // Line numbers continue from the main loop's count.
    const std::string at = file + ":" + std::to_string(++line_number) + ": ";
    if (is_skipped_line(line)) continue;
    if (line.find('\t') != std::string::npos) {
      r.add(at + "tab in the line; words are separated by blanks");
      continue;
    }
    forward_record rec{};
    // A skipped line without an error is one the parser ignores; only errors are reported.
    if (parse_forward_line(line, rec, error) == forward_result::skipped) {
      if (error) r.add(at + describe(*error, line, true));
      continue;
    }
    // An all-zero address marks the default line.
    if (rec.fwd_zone == 0 && rec.fwd_net == 0 && rec.fwd_node == 0) has_default = true;
    // An archiver used for forwarding needs a command from a PACK line.
    if (rec.archiver != ARC_NONE && cfg.pack_cmd[rec.archiver][0] == '\0')
      r.add(at + "packed with " + archive_names[rec.archiver] + " but there is no PACK " +
            archive_names[rec.archiver] + " line");
  }
  if (!has_default)
    r.add(file + ":" + std::to_string(section_line) +
          ": FORWARD-INFO has no 0:0/0 default line for nodes without a line of their own");
}

void check_control_file(report& r) {
  std::string file = "MERVASK.CFG";
  if (auto found = dos::resolve_case_blind(file)) file = *found;
  // The whole file is read into memory; errno then describes the fopen or fread failure.
  std::FILE* f = std::fopen(file.c_str(), "rb");
  std::string text;
  bool ok = f != nullptr;
  if (f) {
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    ok = !std::ferror(f);
    std::fclose(f);
  }
  if (!ok) {
    r.add(file + ": cannot be read: " + std::strerror(errno));
    return;
  }

  keyword_state st;
  keyword_lines seen;
  std::size_t pos = 0;
  int line_number = 0;
  std::string line;
  std::optional<cntl_error> error;
  // Stops at the line that sets forward_info, the section header; pos then points past it for
  // check_forward_section.
  while (!st.forward_info && next_cntl_line(text, pos, line)) {
    const std::string at = file + ":" + std::to_string(++line_number) + ": ";
    if (is_skipped_line(line)) continue;
    if (line.find('\t') != std::string::npos) {
      r.add(at + "tab in the line; words are separated by blanks");
      continue;
    }
    apply_keyword_line(line, st, error);
    if (error) {
      r.add(at + describe(*error, line, false));
      continue;
    }
    const std::string keyword = upper(first_word(line));
    // Only lines without an error are recorded, and a repeated keyword keeps its last line.
    seen[keyword] = line_number;
    check_keyword(r, at, keyword, line, st);
  }
  // Each required keyword that never appeared is reported against the file as a whole.
  for (const char* required : {"NODE", "NETMAIL", "MAILPATH", "BADECHO", "OUTBOUND"}) {
    if (!seen.count(required)) r.add(file + ": no " + required + " line");
  }
  check_paths(r, file, seen, st.mailcfg);
  if (st.forward_info) {
    check_forward_section(r, file, text, pos, line_number, st.mailcfg);
  } else if (!dos::exists_case_blind(kForwardFileName)) {
    r.add(file + ": no FORWARD-INFO section and no " + kForwardFileName +
          " of an earlier run: outbound packets cannot be packed");
  }
}

}  // namespace

int cvtool_check(int argc, char** argv) {
  cli_args args;
  std::string error;
  // check takes no options, so any "--x" word is an error.
  if (!parse_args(argc, argv, {}, {}, args, error)) return fail(error);
  if (args.positional.size() > 1) return fail("check takes at most one directory");
  // Without a directory argument the current one is checked.
  const std::string dir = args.positional.empty() ? "." : args.positional[0];
  // Relative names in MERVASK.CFG mean what they mean to mervask run there.
  if (::chdir(dir.c_str()) != 0) return fail(dir + ": " + std::strerror(errno));

  report r;
  check_system_config(r);
  check_control_file(r);
  // Every problem is printed first, then the count, with exit code 1.
  for (const std::string& problem : r.problems) std::printf("%s\n", problem.c_str());
  if (!r.problems.empty()) {
    std::printf("%zu problem%s found\n", r.problems.size(), r.problems.size() == 1 ? "" : "s");
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
