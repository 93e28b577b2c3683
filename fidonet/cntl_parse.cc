/*
 * Turns MERVASK.CFG text into settings, one line at a time. Lines come from next_cntl_line.
 * apply_keyword_line fills a keyword_state until it returns forward_info, and each later line goes
 * to parse_forward_line to become a forward_record. A bad line comes back as a cntl_error, and
 * that line stops there, so the caller decides what to log and whether to go on. check_required
 * judges a finished mailcfg_rec as a whole, and holds_link_password scans a whole text on its own.
 */
#include "fidonet/cntl_parse.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/fixed_text.h"
#include "base/text.h"

// The position of a name here is the code archive_code returns and parse_forward_line stores in
// archiver.
const char* const archive_names[8] = {"ZIP", "ZOO", "PAK", "ARC", "ARJ", "LHA", "LZH", "NONE"};

namespace {

// Limits of the reader's buffers.
constexpr std::size_t kLineMax = 254;
// split_words cuts longer words to this length, and find_keyword rejects any longer word.
constexpr std::size_t kWordMax = 49;
constexpr std::size_t kDirectoryMax = 78;  // room for the appended "/"
constexpr std::size_t kTextMax = 79;       // templates, LOGPATH

// Each character goes through unsigned char because std::toupper is undefined for negative values
// other than EOF, and code page 437 bytes above 0x7F are negative where char is signed.
bool same_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Copies value, cut to max characters, into the NUL-terminated field.
template <std::size_t N>
void set_text(char (&field)[N], std::string_view value, std::size_t max) {
  static_assert(N > 0);
  // The copy is limited three ways: a 100-character value with max 79 into char[80] copies 79
  // characters and leaves the last byte as the terminator.
  std::size_t n = std::min({value.size(), max, N - 1});
  // The whole field is zeroed first, so no earlier contents remain after the new text.
  std::memset(field, 0, N);
  if (n > 0) std::memcpy(field, value.data(), n);
}

// One "%d" of scanf: blanks skipped, optional sign, at least one digit.
bool scan_int(std::string_view s, std::size_t& i, long& out) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // At least one digit must follow the optional sign; on failure, i is left past any blanks and
  // sign already read.
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  long value = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    // Digits after the value reaches 1000000000 are consumed but not added: "12345678901" yields
    // 1234567890, and i still ends after all eleven digits.
    if (value < 1000000000L) value = value * 10 + (s[i] - '0');
    ++i;
  }
  out = negative ? -value : value;
  return true;
}

// "%u" into a 16-bit field; nullopt when the value does not parse or does not
// fit (a wrapped area number would send netmail to the wrong area).
std::optional<uint16_t> scan_area_number(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  // No minus sign is taken, so "-5" gives nullopt.
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  unsigned long value = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    value = value * 10 + static_cast<unsigned long>(s[i] - '0');
    // Checked after each digit, so "65536" fails at its last digit, and the value never grows past
    // 655359 before the check.
    if (value > 0xFFFF) return std::nullopt;
    ++i;
  }
  return static_cast<uint16_t>(value);
}

// Splits on single blanks only, so tabs stay inside words. Empty runs are dropped, and each word
// is cut to kWordMax characters, so a 60-character password keeps its first 49.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, std::min(i - start, kWordMax)));
  }
  return words;
}

enum class keyword {
  node,
  mailpath,
  unpack,
  binkley,
  fd,
  logpath,
  badecho,
  systempath,
  netmail,
  outbound,
  createareas,
  pack,
  fdnetdir,
  dupes,
  keepdupes,
  forward_info,
  route
};

struct keyword_entry {
  const char* name;
  keyword kw;
};

// find_keyword matches names whole and case-blind, so "mailpath" is found but "MAIL" is not.
constexpr keyword_entry kKeywords[] = {
    {"NODE", keyword::node},
    {"MAILPATH", keyword::mailpath},
    {"UNPACK", keyword::unpack},
    {"BINKLEY", keyword::binkley},
    {"FD", keyword::fd},
    {"LOGPATH", keyword::logpath},
    {"BADECHO", keyword::badecho},
    {"SYSTEMPATH", keyword::systempath},
    {"NETMAIL", keyword::netmail},
    {"OUTBOUND", keyword::outbound},
    {"CREATEAREAS", keyword::createareas},
    {"PACK", keyword::pack},
    {"FDNETDIR", keyword::fdnetdir},
    {"DUPES", keyword::dupes},
    {"KEEPDUPES", keyword::keepdupes},
    {"FORWARD-INFO", keyword::forward_info},
    {"ROUTE", keyword::route},
};

std::optional<keyword> find_keyword(std::string_view word) {
  if (word.size() > kWordMax) return std::nullopt;
  for (const auto& entry : kKeywords) {
    if (same_blind(word, entry.name)) return entry.kw;
  }
  return std::nullopt;
}

template <std::size_t N>
void set_directory(char (&field)[N], std::string_view value) {
  set_text(field, value, kDirectoryMax);
  base::append_slash(field, N);
}

// line_number stays 0 here.
cntl_error make_error(const char* message, std::string_view line) {
  return cntl_error{message, std::string(line)};
}

}  // namespace

// The separator must follow the previous number directly. "2:250/110" gives 3 and "2:250" gives 2.
// "2/250" gives 1, because the first separator must be ':', and "2 :250" also gives 1.
int scan_address(std::string_view s, long values[3]) {
  std::size_t i = 0;
  static constexpr char kSeparators[] = {':', '/'};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= s.size() || s[i] != kSeparators[k - 1]) return k;
      ++i;
    }
    if (!scan_int(s, i, values[k])) return k;
  }
  return 3;
}

int archive_code(std::string_view word, bool allow_none) {
  // NONE is tested first and needs four characters, so with allow_none "NONEX" is NONE; without it
  // the word goes to the three-letter test.
  if (allow_none && word.size() >= 4 && same_blind(word.substr(0, 4), archive_names[ARC_NONE]))
    return ARC_NONE;
  if (word.size() < 3) return -1;
  // Only the first three characters count: "ZIPPED" matches ZIP.
  for (int code = 0; code < kArchiveCommands; ++code) {
    if (same_blind(word.substr(0, 3), archive_names[code])) return code;
  }
  return -1;
}

bool next_cntl_line(std::string_view text, std::size_t& pos, std::string& line) {
  const std::optional<std::string_view> raw = base::next_line(text, pos);
  if (!raw) return false;
  line.assign(raw->substr(0, std::min(raw->size(), kLineMax)));
  return true;
}

bool is_skipped_line(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  return i == std::string_view::npos || line[i] == ';';
}

bool holds_link_password(std::string_view text) {
  auto same_word = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
  };
  std::size_t pos = 0;
  std::string line;
  bool forward_section = false;
  while (next_cntl_line(text, pos, line)) {
    if (is_skipped_line(line)) continue;
    std::vector<std::string_view> words;
    std::string_view rest = line;
    // Words are split as split_words does, but without the kWordMax cut.
    while (!rest.empty()) {
      const std::size_t start = rest.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const std::size_t end = std::min(rest.find(' '), rest.size());
      words.push_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    // Lines before the FORWARD-INFO line are only checked for it, and that line itself is not
    // searched for PW. words is never empty here, because all-blank lines are skipped.
    if (!forward_section) {
      forward_section = same_word(words.front(), "FORWARD-INFO");
      continue;
    }
    // "PW" counts only with a word after it, in any position on the line.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (same_word(words[i], "PW")) return true;
    }
  }
  return false;
}

keyword_line split_keyword_line(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t end = line.find(' ', start);
  if (end == std::string_view::npos) return {line.substr(start), {}};
  // The value begins after exactly one blank, so "MAILPATH   /x" gives "  /x". The number scanners
  // skip those blanks, but set_text copies them.
  return {line.substr(start, end - start), line.substr(end + 1)};
}

keyword_result apply_keyword_line(std::string_view line, keyword_state& st,
                                  std::optional<cntl_error>& error) {
  // Cleared on every call, so afterwards the error names only this line's problem.
  error.reset();
  if (is_skipped_line(line)) return keyword_result::skipped;

  const auto [word, value] = split_keyword_line(line);
  auto kw = find_keyword(word);
  // An unknown keyword leaves st untouched.
  if (!kw) {
    error = make_error("Invalid keyword", line);
    return keyword_result::skipped;
  }
  mailcfg_rec& cfg = st.mailcfg;
  switch (*kw) {
    case keyword::node: {
      long v[3] = {0, 0, 0};
      // Only converted values are stored, so "NODE 2:250" changes zone and net and keeps the
      // earlier node.
      int n = scan_address(value, v);
      if (n > 0) cfg.own_zone = static_cast<int16_t>(v[0]);
      if (n > 1) cfg.own_net = static_cast<int16_t>(v[1]);
      if (n > 2) cfg.own_node = static_cast<int16_t>(v[2]);
      break;
    }
    case keyword::mailpath:
      set_directory(cfg.mail_path, value);
      break;
    case keyword::badecho:
      set_directory(cfg.badecho_path, value);
      break;
    case keyword::systempath:
      set_directory(cfg.system_path, value);
      break;
    case keyword::outbound:
      set_directory(cfg.outbound_path, value);
      break;
    case keyword::fdnetdir:
      set_directory(cfg.fdnet_path, value);
      break;
    case keyword::unpack:
    case keyword::pack: {
      int code = archive_code(value, false);
      if (code < 0) {
        error = make_error("Bad archive type", line);
        return keyword_result::skipped;
      }
      // The template is chosen by archive code. value.substr(3) is everything after the
      // three-letter name, blank included, so "ZIP pkunzip -o" stores " pkunzip -o". archive_code
      // has already made sure there are at least three characters.
      auto& templates = *kw == keyword::unpack ? cfg.unpack_cmd : cfg.pack_cmd;
      set_text(templates[code], value.substr(3), kTextMax);
      break;
    }
    case keyword::netmail:
      // A number that does not parse or is above 65535 becomes 0, which check_required then
      // reports as "Missing Keyword".
      cfg.netmail_area = scan_area_number(value).value_or(0);
      break;
    case keyword::logpath:
      // A second LOGPATH is refused, and the first path stays.
      if (st.log_defined) {
        error = make_error("Attempt to define Log name twice", line);
        return keyword_result::skipped;
      }
      st.log_defined = true;
      set_text(cfg.log_path, value, kTextMax);
      return keyword_result::logpath;
    case keyword::binkley:
      // BINKLEY and FD overwrite each other, so whichever comes later in the file decides.
      st.mailer_type = 0;
      st.binkley_outbound = true;
      break;
    case keyword::fd:
      st.mailer_type = 1;
      st.binkley_outbound = false;
      break;
    case keyword::createareas:
      st.ok_to_create_areas = 1;
      break;
    case keyword::dupes: {
      std::size_t i = 0;
      long n = 0;
      // Text after the digits is ignored, so "100x" gives 100.
      if (!scan_int(value, i, n) || n < 0 || n > kDupeLimitMax) {
        error = make_error("Bad DUPES count", line);
        return keyword_result::skipped;
      }
      st.dupe_limit = static_cast<uint32_t>(n);
      break;
    }
    case keyword::keepdupes:
      st.keep_dupes = 1;
      break;
    case keyword::forward_info:
      st.forward_info = true;
      return keyword_result::forward_info;
    case keyword::route: {
      std::string why;
      auto rule = parse_route(value, why);
      if (!rule) {
        error = make_error("Bad route", line);
        return keyword_result::skipped;
      }
      st.netmail_routes.push_back(*rule);
      break;
    }
  }
  return keyword_result::applied;
}

std::optional<cntl_error> check_required(const mailcfg_rec& cfg) {
  // A path equal to "/" counts as unset.
  auto lone = [](const char* path) { return std::strcmp(path, "/") == 0; };
  if (cfg.own_zone == 0 || lone(cfg.mail_path) || lone(cfg.msgbase_path) ||
      lone(cfg.badecho_path) || cfg.netmail_area == 0)
    return make_error("Missing Keyword", " ");
  return std::nullopt;
}

forward_result parse_forward_line(std::string_view line, forward_record& rec,
                                  std::optional<cntl_error>& error, std::optional<flavour>* bt) {
  error.reset();
  // error and *bt are cleared even for skipped lines, but rec is cleared only when the line is not
  // skipped.
  if (bt) bt->reset();
  if (is_skipped_line(line)) return forward_result::skipped;
  rec = forward_record{};
  auto words = split_words(line);

  long v[3] = {0, 0, 0};
  // words[0] exists because all-blank lines are skipped. The address needs all three parts:
  // "2:250" is refused.
  if (scan_address(words[0], v) != 3) {
    error = make_error("Bad forward node rec", line);
    return forward_result::skipped;
  }
  rec.fwd_zone = static_cast<int16_t>(v[0]);
  rec.fwd_net = static_cast<int16_t>(v[1]);
  rec.fwd_node = static_cast<int16_t>(v[2]);

  // The archive word is required, and NONE is allowed; a line with only an address gets "Bad
  // archive type".
  int code = words.size() > 1 ? archive_code(words[1], true) : -1;
  if (code < 0) {
    error = make_error("Bad archive type", line);
    return forward_result::skipped;
  }
  rec.archiver = static_cast<uint8_t>(code);

  // PW and BT each take the next word as their value, and any other word is passed over. A
  // repeated PW or BT overwrites the earlier value.
  for (std::size_t i = 2; i < words.size();) {
    if (same_blind(words[i], "PW")) {
      if (i + 1 >= words.size()) {
        error = make_error("Missing password", line);
        return forward_result::skipped;
      }
      // The password is at most 49 characters here, because split_words has already cut the word.
      set_text(rec.password, words[i + 1], sizeof rec.password - 1);
      i += 2;
    } else if (same_blind(words[i], "BT")) {
      if (i + 1 >= words.size()) {
        error = make_error("Missing Binkley packet type", line);
        return forward_result::skipped;
      }
      std::string_view type = words[i + 1];
      // flavour_of_word accepts the same four words as the checks below, so an invalid type leaves
      // *bt as nullopt.
      if (bt) *bt = flavour_of_word(type);
      if (same_blind(type, "NORMAL")) {
        rec.binkley_type = 0;
      } else if (same_blind(type, "HOLD") || same_blind(type, "CRASH") ||
                 same_blind(type, "DIRECT")) {
        rec.binkley_type = 1;
      } else {
        error = make_error("Invalid Binkley packet type", line);
        return forward_result::skipped;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  return forward_result::record;
}
