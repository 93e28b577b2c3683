// The conversion: first pass, FILES.RA into FILES.CV (file areas); second
// pass, each area's file list into FILEBASE.CV. All messages are console
// output (the log window in the program).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/ra_record.h"

// The FILES.RA record being worked on.
extern ra_record radata;

// The waits that pace the log window for the operator (1 second per area
// without a list, 100 ms per added file, 1 second after creating the files).
// Tests switch them off.
extern bool kelvo_pacing;
void pace(int ms);

// Runs both passes and ends the program (exit code 0 after the closing key);
// cd_rom_dir is the directory of the CD-ROM file lists, "" for none (see
// import_file_lists). FILES.RA is located and opened first: without it the
// run ends with code 4 and creates nothing.
[[noreturn]] void ra_convert_areas(const std::string& cd_rom_dir);

// Opens "FILES.CV" in the current directory; when it is missing creates it
// (with its seed area 1) and "FILEBASE.CV". Failures are fatal reports.
void open_file_databases();

// The highest area number of FILES.CV. A FILES.CV without any record is given
// its seed area 1 first, as a new file would. Other failures are fatal.
uint32_t highest_file_area();

// The host path of FILES.RA: the current directory and PATH first, then the
// directory in RA, or when RA is unset or empty the one in RATEMP. nullopt when
// none is found (RATEMP is not tried when RA is set).
std::optional<std::string> locate_files_ra();

// The first pass over the open FILES.RA from where it stands: one FILES.CV
// record per used FILES.RA record, numbered from start + 1, with the duplicate
// dialog. Returns the area number given to each record, by record index - 1
// (0 for a record left out: unused, or skipped by the operator). Escape at the
// duplicate question ends the program with code 0.
std::vector<uint32_t> convert_areas(std::FILE* ra, uint32_t start);

// The second pass over the open FILES.RA from its start: each record's list
// (cd_rom_dir's "FILES.<index>" when cd_rom_dir is not empty and the list
// exists, else the area directory's FILES.BBS), each listed file present in
// the area directory added to FILEBASE.CV. areas is what convert_areas gave.
void import_file_lists(std::FILE* ra, const std::vector<uint32_t>& areas,
                       const std::string& cd_rom_dir);
