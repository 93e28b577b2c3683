// Test fixtures on disk: FILES.RA records, text files and modification times.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/ra_record.h"

struct ra_fixture_area {
  std::string name;
  std::string path;
  uint16_t value = 0;
  std::array<uint8_t, 4> bytes{};
};

// One 126-byte FILES.RA record.
ra_record make_ra_record(const ra_fixture_area& a);
// Writes FILES.RA at path: the records, then extra bytes of 'x' (a short tail).
void write_files_ra(const std::string& path, const std::vector<ra_fixture_area>& areas,
                    std::size_t extra = 0);
void write_text(const std::string& path, std::string_view text);
// Sets the modification time of path to a local date and time.
void set_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
               int second);
