// cvtool area: add, list, relink and delete message areas of a message base.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bfiles/areas.h"
#include "bfiles/console.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"
#include "tools/cvtool/base.h"
#include "tools/cvtool/cli.h"
#include "tools/cvtool/commands.h"

namespace {

// Joins the record manager's text for a status with its number, as in "... (status 4)" for status
// 4, so every error names both.
std::string status_text(int16_t st) {
  return std::string(btrv_error_text(st)) + " (status " + std::to_string(st) + ")";
}

// Tags and names are stored as code page 437; printable ASCII is the same in
// both, so only that is taken from a command line.
bool printable_ascii(const std::string& s) {
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second, so either way they are refused.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::optional<std::string> check_text(const char* what, const std::string& s, std::size_t width) {
  if (s.empty()) return std::string(what) + " is empty";
  if (!printable_ascii(s))
    return std::string(what) + " '" + s + "' holds characters other than printable ASCII";
  // width is the byte size of the record field and one byte is kept free: a 30-byte field takes at
  // most 29 characters, so the copy into a zeroed record stays NUL-terminated.
  if (s.size() >= width) {
    return std::string(what) + " '" + s + "' is longer than " + std::to_string(width - 1) +
           " characters";
  }
  return std::nullopt;
}

bool parse_u16(const std::string& s, uint16_t& out) {
  // More than five digits is refused before the loop, so v stays at most 99999 and cannot
  // overflow; "65536" passes this test and fails the range check below.
  if (s.empty() || s.size() > 5) return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > 0xFFFF) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

// "ZONE:NET/NODE"; zone 0 would end the list, so it is refused.
bool parse_link(const std::string& s, area_link& out) {
  auto colon = s.find(':');
  auto slash = s.find('/');
  // Uses the first ':' and the first '/'; "2:5020/100" gives the pieces "2", "5020" and "100",
  // while an empty piece or an extra separator, as in "2:5020/100/1", makes parse_u16 refuse that
  // piece.
  if (colon == std::string::npos || slash == std::string::npos || slash < colon) return false;
  return parse_u16(s.substr(0, colon), out.zone) &&
         parse_u16(s.substr(colon + 1, slash - colon - 1), out.net) &&
         parse_u16(s.substr(slash + 1), out.node) && out.zone != 0;
}

// Links from words, each possibly a comma-separated list.
std::optional<std::string> parse_links(const std::vector<std::string>& words,
                                       std::vector<area_link>& out) {
  for (const std::string& w : words) {
    std::size_t start = 0;
    // The <= lets a trailing comma produce one last empty piece; empty pieces are skipped, so
    // "1:2/3," gives one link and "1:2/3,,4:5/6" two.
    while (start <= w.size()) {
      std::size_t comma = w.find(',', start);
      std::string one =
          w.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!one.empty()) {
        area_link l{};
        if (!parse_link(one, l)) return "'" + one + "' is not an address ZONE:NET/NODE";
        // The duplicate test covers every link gathered so far, including those from earlier
        // words.
        for (const area_link& have : out) {
          if (have.zone == l.zone && have.net == l.net && have.node == l.node) {
            return "link " + one + " is given twice";
          }
        }
        out.push_back(l);
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // The count is checked only after all words are read, so a bad or repeated address is reported
  // before too many links; set_links writes one slot per link and relies on this limit.
  if (out.size() > static_cast<std::size_t>(AREA_MAX_LINKS)) {
    return "an area holds at most " + std::to_string(AREA_MAX_LINKS) + " links";
  }
  return std::nullopt;
}

void set_links(areas_rec& rec, const std::vector<area_link>& links) {
  // Zeroing first leaves each unused slot with zone 0, the end marker links_text stops at; an
  // empty list clears every link.
  std::memset(rec.links, 0, sizeof rec.links);
  for (std::size_t i = 0; i < links.size(); ++i) rec.links[i] = links[i];
}

std::string links_text(const areas_rec& rec) {
  std::string s;
  // Stops at the first zone 0 or after AREA_MAX_LINKS slots; two links print as "1:2/3 1:2/4".
  for (int i = 0; i < AREA_MAX_LINKS && rec.links[i].zone != 0; ++i) {
    if (!s.empty()) s += ' ';
    s += std::to_string(rec.links[i].zone) + ":" + std::to_string(rec.links[i].net) + "/" +
         std::to_string(rec.links[i].node);
  }
  return s;
}

std::string field(const char* f, std::size_t width) {
  // strnlen keeps the read inside the field even when it is filled to full width with no NUL.
  return std::string(f, strnlen(f, width));
}

// Opens AREAINFO.CV of the base; a one-line error otherwise.
std::optional<std::string> open_base_areas(const std::string& base, std::string& path) {
  path = base + "AREAINFO.CV";
  int16_t st = open_areas(path.c_str());
  if (st != 0) return path + ": cannot be opened: " + status_text(st);
  return std::nullopt;
}

// All arguments are checked before the area file is opened, so bad input never reaches it; the
// name defaults to the tag.
int area_add(const cli_args& a, const std::string& base) {
  if (a.positional.size() != 2)
    return fail("area add: usage: cvtool area add TAG [--name NAME] [--links ...]");
  const std::string& tag = a.positional[1];
  std::string name = a.values.count("--name") ? a.values.at("--name") : tag;
  if (auto e = check_text("tag", tag, sizeof areas_info.echo_tag)) return fail("area add: " + *e);
  if (auto e = check_text("name", name, sizeof areas_info.area_name))
    return fail("area add: " + *e);
  std::vector<area_link> links;
  if (a.values.count("--links")) {
    if (auto e = parse_links({a.values.at("--links")}, links)) return fail("area add: " + *e);
  }
  std::string path;
  if (auto e = open_base_areas(base, path)) return fail(*e);

  uint32_t highest = 0;
  // Walks the areas in the order get_next_areas returns them, refusing a tag or name already in
  // use (exact, case-sensitive match); the number of the last area visited becomes highest.
  for (int16_t st = get_first_areas(); st == 0; st = get_next_areas(areas_info.area_number)) {
    if (field(areas_info.echo_tag, sizeof areas_info.echo_tag) == tag) {
      return fail("area add: tag " + tag + " is already taken by area " +
                  std::to_string(areas_info.area_number));
    }
    if (field(areas_info.area_name, sizeof areas_info.area_name) == name) {
      return fail("area add: name '" + name + "' is already taken by area " +
                  std::to_string(areas_info.area_number));
    }
    highest = areas_info.area_number;
  }
  // The loop ends on any nonzero status, and only end of file means every area was seen; the
  // status is read from dmstatus because st belongs to the loop.
  if (dmstatus != recman::kEndOfFile)
    return fail(path + ": reading failed: " + status_text(dmstatus));
  // Keeps highest + 1 from wrapping to 0.
  if (highest == UINT32_MAX)
    return fail("area add: no area number left above " + std::to_string(highest));

  // areas_info is the shared record the walk filled; zeroing it leaves unset fields at 0 and tag
  // and name NUL-terminated, since memcpy copies no terminator.
  std::memset(&areas_info, 0, sizeof areas_info);
  areas_info.area_number = highest + 1;
  std::memcpy(areas_info.area_name, name.data(), name.size());
  std::memcpy(areas_info.echo_tag, tag.data(), tag.size());
  areas_info.forward_only = a.has("--passthru") ? 1 : 0;
  set_links(areas_info, links);
  // Each new area carries AREA_FLAG_ECHOMAIL; --local adds AREA_FLAG_LOCAL.
  areas_info.area_flags = AREA_FLAG_ECHOMAIL | (a.has("--local") ? AREA_FLAG_LOCAL : 0);
  int16_t st = add_areas();
  // The files are closed before the status is tested, so a failed add closes them too.
  close_databases();
  if (st != 0) return fail(path + ": area " + tag + " not added: " + status_text(st));
  std::printf("area %u added: %s\n", highest + 1, tag.c_str());
  return 0;
}

int area_list(const std::string& base) {
  std::string path;
  if (auto e = open_base_areas(base, path)) return fail(*e);
  int16_t st;
  // Each step hands the current area number to get_next_areas to reach the area after it.
  for (st = get_first_areas(); st == 0; st = get_next_areas(areas_info.area_number)) {
    std::string flags;
    if (areas_info.area_flags & AREA_FLAG_LOCAL) flags += "local ";
    if (areas_info.area_flags & AREA_FLAG_ECHOMAIL) flags += "echomail ";
    if (areas_info.forward_only) flags += "passthru ";
    if (!flags.empty()) flags.pop_back();
    char buf[512];
    // Fixed-width columns: number, tag, name, flags, links; snprintf cuts the line at 511
    // characters.
    std::snprintf(buf, sizeof buf, "%5u  %-29s  %-49s  %-23s  %s", areas_info.area_number,
                  field(areas_info.echo_tag, sizeof areas_info.echo_tag).c_str(),
                  field(areas_info.area_name, sizeof areas_info.area_name).c_str(), flags.c_str(),
                  links_text(areas_info).c_str());
    std::string line = buf;
    // Drops the padding left when the last columns are empty; the number column always leaves a
    // non-blank character.
    line.erase(line.find_last_not_of(' ') + 1);
    console_write(line + "\n");
  }
  close_databases();
  // st lives outside the loop so its last value tells end of file from a read error.
  if (st != recman::kEndOfFile) return fail(path + ": reading failed: " + status_text(st));
  return 0;
}

// Finds the area by tag and makes key 0 current, ready for an update.
std::optional<std::string> find_tag(const std::string& path, const std::string& tag) {
  // set_key_to_areanumber runs only after the tag lookup succeeds; any other status from either
  // call becomes a read error.
  int16_t st = get_net_areas(tag.c_str());
  if (st == recman::kKeyNotFound) return path + ": no area with tag " + tag;
  if (st == 0) st = set_key_to_areanumber();
  if (st != 0) return path + ": reading failed: " + status_text(st);
  return std::nullopt;
}

// Addresses are optional: with none, every link of the area is cleared.
int area_links(const cli_args& a, const std::string& base) {
  if (a.positional.size() < 2)
    return fail("area links: usage: cvtool area links TAG [ZONE:NET/NODE...]");
  const std::string& tag = a.positional[1];
  std::vector<area_link> links;
  // Each word after the tag is read as one or more comma-separated addresses.
  std::vector<std::string> words(a.positional.begin() + 2, a.positional.end());
  if (auto e = parse_links(words, links)) return fail("area links: " + *e);
  std::string path;
  if (auto e = open_base_areas(base, path)) return fail(*e);
  if (auto e = find_tag(path, tag)) {
    close_databases();
    return fail(*e);
  }
  // The change goes into a copy of the record find_tag loaded, and that copy is handed to
  // update_areas.
  areas_rec rec = areas_info;
  set_links(rec, links);
  int16_t st = update_areas(rec);
  close_databases();
  if (st != 0) return fail(path + ": area " + tag + " not updated: " + status_text(st));
  std::printf("area %u (%s): %zu link%s\n", rec.area_number, tag.c_str(), links.size(),
              links.size() == 1 ? "" : "s");
  return 0;
}

int area_del(const cli_args& a, const std::string& base) {
  if (a.positional.size() != 2) return fail("area del: usage: cvtool area del TAG");
  const std::string& tag = a.positional[1];
  std::string path;
  if (auto e = open_base_areas(base, path)) return fail(*e);
  if (auto e = find_tag(path, tag)) {
    close_databases();
    return fail(*e);
  }
  // Saved here because areas_info is the buffer the delete below is given, so the printed number
  // does not depend on what that call leaves in it.
  uint32_t number = areas_info.area_number;
  // A deleted area's number would be handed to the next new area, and its
  // stored messages with it: an area that still holds messages stays.
  std::string hdr = base + "MSGHDR.CV";
  int16_t st = open_header(hdr.c_str());
  // A missing header file means no messages are stored, so the delete goes ahead; any other open
  // failure stops it.
  if (st != 0 && st != recman::kFileNotFound) {
    close_databases();
    return fail(hdr + ": cannot be opened: " + status_text(st));
  }
  // A status of 0 means a header with this area number was found.
  if (st == 0 && get_first_header_in_area(number) == 0) {
    close_databases();
    return fail("area del: area " + std::to_string(number) + " (" + tag +
                ") still holds messages; it is not deleted");
  }
  uint16_t len = sizeof areas_info;
  // Deletes the record that find_tag made current, through areas_pos and key 0; len gives the
  // record length.
  st = BTRV(recman::kDelete, areas_pos, &areas_info, &len, areas_keys, 0);
  close_databases();
  if (st != 0) return fail(path + ": area " + tag + " not deleted: " + status_text(st));
  std::printf("area %u deleted: %s\n", number, tag.c_str());
  return 0;
}

}  // namespace

// One option set serves every verb, so an option meant for another verb, such as --name with list,
// is accepted and ignored.
int cvtool_area(int argc, char** argv) {
  cli_args args;
  std::string error;
  if (!parse_args(argc, argv, {"--name", "--links", "--base"}, {"--passthru", "--local"}, args,
                  error)) {
    return fail("area: " + error);
  }
  if (args.positional.empty()) return fail("area: add, list, links or del?");
  const std::string& verb = args.positional[0];
  // The verb is checked before the message base is looked up, so a mistyped verb is reported
  // without reading any configuration.
  if (verb != "add" && verb != "list" && verb != "links" && verb != "del") {
    return fail("area: unknown verb '" + verb + "' (add, list, links, del)");
  }
  std::optional<std::string> base_opt;
  if (args.values.count("--base")) base_opt = args.values["--base"];
  auto base = find_message_base(base_opt, error);
  if (!base) return fail("area: " + error);
  if (verb == "add") return area_add(args, *base);
  if (verb == "list") return area_list(*base);
  if (verb == "links") return area_links(args, *base);
  // The only verb left here is del.
  return area_del(args, *base);
}
