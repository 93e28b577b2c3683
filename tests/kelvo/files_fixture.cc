/*
 * Writes test fixtures to disk. make_ra_record lays a name, a path, a 16-bit value and four bytes
 * at fixed offsets in one record, and write_files_ra writes records back to back with an optional
 * partial tail. write_text creates missing directories first, and set_mtime stamps a local time on
 * a file.
 */
#include "files_fixture.h"

#include <stdlib.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

ra_record make_ra_record(const ra_fixture_area& a) {
  ra_record r{};
  // Each string is stored as a length byte followed by its characters: the name from offset 1 and
  // the path from offset 33.
  r[0] = static_cast<uint8_t>(a.name.size());
  std::copy(a.name.begin(), a.name.end(), r.begin() + 1);
  r[32] = static_cast<uint8_t>(a.path.size());
  std::copy(a.path.begin(), a.path.end(), r.begin() + 33);
  // The value is written low byte first: 0x1234 puts 0x34 at offset 114 and 0x12 at offset 115.
  r[114] = static_cast<uint8_t>(a.value & 0xFF);
  r[115] = static_cast<uint8_t>(a.value >> 8);
  std::copy(a.bytes.begin(), a.bytes.end(), r.begin() + 116);
  return r;
}

void write_files_ra(const std::string& path, const std::vector<ra_fixture_area>& areas,
                    std::size_t extra) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& a : areas) {
    ra_record r = make_ra_record(a);
    out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }
  // The extra bytes follow the last whole record, leaving a tail too short to be a record.
  out << std::string(extra, 'x');
}

void write_text(const std::string& path, std::string_view text) {
  // Creating the parent directories first lets nested paths like "c/files/games/FILES.BBS" be
  // written into an empty directory.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void set_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
               int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // With tm_isdst at -1, mktime decides whether daylight saving applies; both access and
  // modification time get the result.
  tm.tm_isdst = -1;
  utimbuf times{};
  times.actime = times.modtime = std::mktime(&tm);
  ::utime(path.c_str(), &times);
}
