/*
 * Helpers for tests that run the converter inside a process. temp_cwd moves the working directory
 * into a fresh temporary one; its destructor closes both databases and then moves back.
 * read_files_cv and read_filebase_cv open FILES.CV and FILEBASE.CV by relative name, so they
 * depend on that working directory. Each walks the records through the shared files_info and
 * fbase_info buffers and copies them into plain structs, closing first to drop any handle left
 * open.
 */
#include "kelvo_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

temp_cwd::temp_cwd() : path_(dir_.path()) {
  old_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

temp_cwd::~temp_cwd() {
  // The databases are closed before the working directory changes back, while the temporary
  // directory still holds them.
  close_files();
  close_fbase();
  std::filesystem::current_path(old_);
}

std::vector<cv_area> read_files_cv() {
  std::vector<cv_area> out;
  close_files();
  if (open_files("FILES.CV") != 0) return out;
  // The walk goes on only while the status is 0; end of file and any error both stop it.
  for (int16_t st = get_first_files_fnum(); st == 0; st = get_next_files_fnum()) {
    cv_area a;
    a.number = files_info.files_number;
    a.name = files_info.files_name;
    a.path = files_info.files_path;
    a.v124 = files_info.bbs_124;
    a.v210 = files_info.bbs_210;
    a.v296 = files_info.bbs_296;
    std::copy_n(files_info.bbs_126, 4, a.b126.begin());
    std::copy_n(files_info.bbs_298, 4, a.b298.begin());
    out.push_back(a);
  }
  close_files();
  return out;
}

std::vector<cv_file> read_filebase_cv() {
  std::vector<cv_file> out;
  close_fbase();
  if (open_fbase("FILEBASE.CV") != 0) return out;
  // Walk key 3 (file number) from its start.
  uint16_t len = sizeof fbase_info;
  // len is passed by pointer and set back to the full record size before every call, so each read
  // is offered the whole buffer.
  for (int16_t st = BTRV(recman::kGetFirst, fbase_pos, &fbase_info, &len, fbase_keys, 3); st == 0;
       len = sizeof fbase_info,
               st = BTRV(recman::kGetNext, fbase_pos, &fbase_info, &len, fbase_keys, 3)) {
    cv_file f;
    f.name = fbase_info.fbase_name;
    f.ext = fbase_info.fbase_ext;
    f.area = fbase_info.fbase_area;
    f.number = fbase_info.fbase_number;
    // strnlen bounds each copy at 11, 9 and 1024 characters, so a field with no terminator still
    // stops at that bound.
    f.date = std::string(fbase_info.fbase_date, strnlen(fbase_info.fbase_date, 11));
    f.date2 = std::string(fbase_info.bbs_44, strnlen(fbase_info.bbs_44, 11));
    f.time = std::string(fbase_info.fbase_time, strnlen(fbase_info.fbase_time, 9));
    f.program = fbase_info.bbs_64;
    f.desc = fbase_info.fbase_desc;
    f.extdesc = std::string(fbase_info.fbase_extdesc, strnlen(fbase_info.fbase_extdesc, 1024));
    f.size = fbase_info.fbase_size;
    out.push_back(f);
  }
  close_fbase();
  return out;
}
