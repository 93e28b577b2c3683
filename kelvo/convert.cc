/*
 * Converts a RemoteAccess FILES.RA into FILES.CV area records and FILEBASE.CV file entries in two
 * passes over the same open file. ra_convert_areas locates and opens FILES.RA, opens or creates
 * both databases and takes the highest area number. convert_areas then writes one area record per
 * named FILES.RA record and returns a list holding, for each record read, its new area number or
 * 0. import_file_lists rewinds and reads each numbered area's file list. That list is indexed by
 * record position, so the two passes must read the same records in the same order; both fill the
 * shared radata, files_info and fbase_info records.
 */
#include "kelvo/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "bfiles/console.h"
#include "bfiles/dberror.h"
#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "kelvo/dos_path.h"
#include "kelvo/ending.h"
#include "kelvo/files_bbs.h"
#include "kelvo/host.h"
#include "platform/dos/dos.h"
#include "platform/screen/keys.h"

// Record buffer reused by both passes for every FILES.RA record read.
ra_record radata{};
// When false, pace does not sleep, so a run does not wait on its messages.
bool kelvo_pacing = true;

namespace {

constexpr const char* kFilesCv = "FILES.CV";
constexpr const char* kFilebaseCv = "FILEBASE.CV";
constexpr const char* kProgramName = "Corvane-Vyk v1.00";
constexpr const char* kExtendedDescription =
    "This file was added to the Corvane Filebase via Corvane-Vyk v1.00 from RemoteAccess. "
    "There is no additional description beyond the single line entry.";
constexpr int kMaxRenamings = 10;

// Copies text into a fixed field, cut to leave room for the NUL.
template <std::size_t N>
void put_text(char (&field)[N], std::string_view text) {
  // The tail of the field is always zeroed; for N = 9 and "ABCDEFGHIJ", 8 bytes are copied and
  // byte 8 is NUL.
  std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

unsigned long ul(uint32_t v) {
  return static_cast<unsigned long>(v);
}

[[noreturn]] void abort_run() {
  kelvo_log_off();
}

// The new file-area record of a FILES.RA record, in files_info.
void build_files_record(uint32_t number, const std::string& name, const ra_area& a) {
  // Zeroing first leaves every field not set below as 0.
  std::memset(&files_info, 0, sizeof files_info);
  files_info.files_number = number;
  put_text(files_info.files_name, name);
  put_text(files_info.files_path, a.path);
  files_info.bbs_124 = a.value114;
  std::memcpy(files_info.bbs_126, a.bytes116.data(), 4);
  files_info.bbs_210 = a.value114;
  files_info.bbs_296 = 64000;
  std::memset(files_info.bbs_298, 1, sizeof files_info.bbs_298);
}

}  // namespace

void pace(int ms) {
  if (kelvo_pacing) dos::sleep_ms(ms);
}

void open_file_databases() {
  int16_t st = open_files(kFilesCv);
  // Status 12 takes the creation path for both databases; any other status goes to dmerror.
  if (st == 12) {
    dmerror("Create file database ", __FILE_NAME__, __LINE__, create_files(kFilesCv), 1);
    dmerror("Create filebase database", __FILE_NAME__, __LINE__, create_fbase(kFilebaseCv), 1);
    console_printf("File database created (File area information): %s\n", kFilesCv);
    console_printf("Filebase database created: %s\n", kFilebaseCv);
    pace(1000);
    return;
  }
  dmerror("Open file database ", __FILE_NAME__, __LINE__, st, 1);
}

uint32_t highest_file_area() {
  int16_t st = get_last_files_fnum();
  if (st == 9) {
    // A FILES.CV without any record: give it the seed area a new one has.
    load_files();
    st = get_last_files_fnum();
  }
  dmerror("Error on get last files:", __FILE_NAME__, __LINE__, st, 1);
  // The number is read from files_info, which get_last_files_fnum is expected to fill.
  return files_info.files_number;
}

std::optional<std::string> locate_files_ra() {
  // A FILES.RA on the search path wins; otherwise RA is used, and RATEMP only when RA is unset or
  // empty.
  if (std::optional<std::string> found = dos::search_path("FILES.RA")) return found;
  std::optional<std::string> dir = dos::env("RA");
  if (!dir || dir->empty()) dir = dos::env("RATEMP");
  if (!dir || dir->empty()) return std::nullopt;
  std::string path = host_path(fixpath(*dir) + "FILES.RA");
  // A directory named in the environment is accepted only if FILES.RA exists there, matched
  // case-blind.
  if (!dos::exists_case_blind(path)) return std::nullopt;
  return path;
}

std::vector<uint32_t> convert_areas(std::FILE* ra, uint32_t start) {
  std::vector<uint32_t> areas;
  uint32_t area = start;
  int answer = ' ';
  for (;;) {
    // area is raised before the read, and each branch that makes no record lowers it again, so
    // numbers stay consecutive; with start 5 and names "A", "", "B", areas becomes {6, 0, 7}.
    ++area;
    std::memset(&files_info, 0, sizeof files_info);
    // Every record read pushes exactly one entry, which keeps areas aligned with record positions
    // for import_file_lists.
    if (!read_ra_record(ra, radata)) break;
    ra_area a = decode_ra_record(radata);
    std::string name = trim_blanks(a.name);
    if (name.empty()) {
      --area;
      areas.push_back(0);
      continue;
    }
    build_files_record(area, name, a);
    const std::string& remembered = name;
    int attempts = 0;
    // Y and N answer a single duplicate, so they are cleared for each new record; A and S stay in
    // force for the rest of the run.
    if (answer == 'Y' || answer == 'N') answer = ' ';

    bool skipped = false;
    int16_t st;
    for (;;) {
      st = insert_files();
      console_printf("Creating Area #%lu %s\n", ul(area), files_info.files_name);
      // Only status 5 is retried, at most kMaxRenamings times; any other status, or a status 5
      // left after the last renaming, goes to dmerror below.
      if (st != 5 || attempts >= kMaxRenamings) break;
      ++attempts;
      char renamed[sizeof files_info.files_name + 16];
      // Renamings are built from the first name, so the third attempt is "NAME(3)" and never
      // "NAME(1)(2)(3)".
      std::snprintf(renamed, sizeof renamed, "%s(%d)", remembered.c_str(), attempts);
      put_text(files_info.files_name, renamed);
      console_printf("A Duplicate Error has Occured. Area #%-6lu\n", ul(area));
      if (answer != 'Y' && answer != 'S' && answer != 'A') {
        console_printf("Enter:  Y-Add  N-skip  A-add all  S-skip all dups \n");
        int key = screen::get_key();
        if (key == screen::kKeyEscape) my_exit(0);
        // Keys at or above 256 are kept unchanged, match no letter, and so let the renamed record
        // be inserted, with the prompt shown again on the next duplicate.
        answer = key < 256 ? std::toupper(key) : key;
      }
      if (answer == 'N' || answer == 'S') {
        console_printf("Record skipped at User request\n\n");
        --area;
        skipped = true;
        break;
      }
    }
    if (skipped) {
      areas.push_back(0);
      continue;
    }
    dmerror("Add files record", __FILE_NAME__, __LINE__, st, 1);
    areas.push_back(area);
  }
  return areas;
}

namespace {

// Adds one listed file of the area to FILEBASE.CV; next is the next file number.
void add_listed_file(uint32_t area, const std::string& ra_name, const std::string& dir,
                     const list_entry& e, uint32_t& next) {
  std::string path = host_path(dir + e.name);
  if (!dos::exists_case_blind(path)) return;
  int fd = dos::share_open(path, O_RDONLY, dos::Share::kDenyNone);
  if (fd < 0) {
    console_printf("Unable to open %s: %s\n", e.name.c_str(), std::strerror(errno));
    return;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  // Directories and other non-regular entries in the list are ignored without a message.
  if (!ok || !S_ISREG(st.st_mode)) return;

  std::string base, ext;
  split_dos_name(e.name, base, ext);
  // The base name must leave room for the NUL in fbase_name, so a name of exactly the field size
  // is refused too.
  if (base.size() >= sizeof fbase_info.fbase_name) {
    // The filebase holds DOS names; a longer one would name another file.
    console_printf("Area:(%lu) %s File: %s not added, name longer than 8 characters\n", ul(area),
                   ra_name.c_str(), e.name.c_str());
    return;
  }
  console_printf("Area:(%lu) %s File: %s added\n", ul(area), ra_name.c_str(), e.name.c_str());
  pace(100);

  std::memset(&fbase_info, 0, sizeof fbase_info);
  put_text(fbase_info.fbase_name, base);
  put_text(fbase_info.fbase_ext, ext);
  fbase_info.fbase_area = area;
  fbase_info.fbase_number = next;
  std::string date = dos_date_text(st.st_mtime);
  put_text(fbase_info.fbase_date, date);
  put_text(fbase_info.bbs_44, date);
  put_text(fbase_info.fbase_time, dos_time_text(st.st_mtime));
  put_text(fbase_info.bbs_64, kProgramName);
  put_text(fbase_info.fbase_desc, list_description(e.description));
  put_text(fbase_info.fbase_extdesc, kExtendedDescription);
  // Sizes above 0xFFFFFFFF are stored as 0xFFFFFFFF rather than wrapping modulo 2^32.
  fbase_info.fbase_size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  dmerror("Add file base", __FILE_NAME__, __LINE__, add_fbase(), 1);
  // add_fbase moves past numbers that are taken; go on after the one it used.
  next = fbase_info.fbase_number + 1;
}

}  // namespace

void import_file_lists(std::FILE* ra, const std::vector<uint32_t>& areas,
                       const std::string& cd_rom_dir) {
  dmerror("Open FILEBASE database", __FILE_NAME__, __LINE__, open_fbase(kFilebaseCv), 1);
  // convert_areas read FILES.RA to its end, so the second pass starts again from the first record.
  std::rewind(ra);
  uint32_t last = 0;
  uint32_t next = 1;
  // Status 9 leaves numbering at 1; any other failure goes to dmerror.
  int16_t st = get_last_fbase(&last);
  if (st == 0)
    next = last + 1;
  else if (st != 9)
    dmerror("Get Highest file number", __FILE_NAME__, __LINE__, st, 1);

  std::size_t index = 0;
  while (read_ra_record(ra, radata)) {
    // index counts blank records too, so it stays the 1-based position used in areas.
    ++index;
    ra_area a = decode_ra_record(radata);
    if (trim_blanks(a.name).empty()) continue;
    // Records the first pass left out (skipped duplicates too) have no area;
    // the others keep the numbers it gave them.
    uint32_t area = index <= areas.size() ? areas[index - 1] : 0;
    if (area == 0) continue;

    std::string list;
    if (!cd_rom_dir.empty()) {
      // A CD-ROM list is named by record position: the third FILES.RA record uses FILES.3, and the
      // area's own FILES.BBS is used when no such list exists.
      std::string cd_list = host_path(fixpath(cd_rom_dir) + "FILES." + std::to_string(index));
      if (dos::exists_case_blind(cd_list)) list = cd_list;
    }
    const std::string dir = fixpath(a.path);
    if (list.empty()) list = host_path(dir + "FILES.BBS");
    if (!dos::exists_case_blind(list)) {
      console_printf("Missing FILES.BBS for  Area: %lu Name: %s\n", ul(area), a.name.c_str());
      pace(1000);
      continue;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> lf(std::fopen(list.c_str(), "r"), &std::fclose);
    if (!lf) {
      console_printf("Unable to open %s: %s\n", list.c_str(), std::strerror(errno));
      continue;
    }
    std::string line;
    // Lines that parse_list_line rejects are skipped without a message.
    while (read_list_line(lf.get(), line)) {
      std::optional<list_entry> e = parse_list_line(line);
      if (e) add_listed_file(area, a.name, dir, *e, next);
    }
  }
}

void ra_convert_areas(const std::string& cd_rom_dir) {
  show_log();
  // FILES.RA first: without it nothing is to be converted, and no empty
  // FILES.CV and FILEBASE.CV are left behind.
  std::optional<std::string> path = locate_files_ra();
  if (!path) {
    console_printf("\n\nUnable to locate FILES.RA\n");
    abort_run();
  }
  std::FILE* ra = std::fopen(path->c_str(), "rb");
  if (!ra) {
    console_printf("Unable to open Files.RA: %s\n", std::strerror(errno));
    abort_run();
  }

  open_file_databases();
  const uint32_t start = highest_file_area();

  std::vector<uint32_t> areas = convert_areas(ra, start);
  import_file_lists(ra, areas, cd_rom_dir);
  std::fclose(ra);

  // Both databases are closed before the final prompt, and my_exit(0) then ends the program.
  close_files();
  close_fbase();
  console_printf("Processing complete\n");
  console_printf("Remember to move FILES.CV and FILEBASE.CV to the\n");
  console_printf("proper directory");
  console_printf("\n\nPress any key to continue\n");
  screen::get_key();
  my_exit(0);
}
