// cvtool dupes: list or clear the dupe base (DUPES.CV) of a message base.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bfiles/console.h"
#include "bfiles/dupebase.h"
#include "platform/dos/dos.h"
#include "tools/cvtool/base.h"
#include "tools/cvtool/cli.h"
#include "tools/cvtool/commands.h"

namespace {

// Formats a Unix time as local time. If localtime_r fails, the result is "?".
std::string when(uint32_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  char buf[32] = "?";
  if (localtime_r(&tt, &tm) != nullptr) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

int dupes_list(const std::string& path) {
  dupe_base db;
  int16_t st = db.open(path.c_str());
  if (st == 12) return 0;  // nothing tossed yet: an empty list
  if (st != 0)
    return fail("dupes: " + path + ": cannot be read (status " + std::to_string(st) + ")");
  std::vector<dupe_entry> all;
  st = db.entries(all);
  if (st != 0)
    return fail("dupes: " + path + ": reading failed (status " + std::to_string(st) + ")");
  for (const dupe_entry& e : all) {
    char buf[512];
    // The serial is padded to seven columns. snprintf cuts a line longer than the 512-byte buffer,
    // which shortens very long keys.
    std::snprintf(buf, sizeof buf, "%7u  %s  %s\n", e.serial, when(e.time).c_str(), e.key.c_str());
    console_write(buf);
  }
  return 0;
}

// Clearing is done by calling create on the dupe base path. A nonzero status is reported; on
// success the path is printed.
int dupes_clear(const std::string& path) {
  dupe_base db;
  int16_t st = db.create(path.c_str());
  if (st != 0)
    return fail("dupes: " + path + ": cannot be cleared (status " + std::to_string(st) + ")");
  std::printf("dupe base cleared: %s\n", path.c_str());
  return 0;
}

}  // namespace

// Exactly one positional argument is required, and it must be list or clear. --base picks the
// message base.
int cvtool_dupes(int argc, char** argv) {
  cli_args args;
  std::string error;
  if (!parse_args(argc, argv, {"--base"}, {}, args, error)) return fail("dupes: " + error);
  if (args.positional.size() != 1 ||
      (args.positional[0] != "list" && args.positional[0] != "clear"))
    return fail("dupes: list or clear?");
  std::optional<std::string> base_opt;
  if (args.values.count("--base")) base_opt = args.values["--base"];
  // find_message_base chooses the directory from --base when given; on failure it fills error.
  auto dir = find_message_base(base_opt, error);
  if (!dir) return fail("dupes: " + error);
  std::string path = *dir + kDupeBaseName;
  // When no file matches case-blind, the built name is kept, so clear creates the base under that
  // spelling.
  if (auto found = dos::resolve_case_blind(path)) path = *found;
  return args.positional[0] == "list" ? dupes_list(path) : dupes_clear(path);
}
