// Helpers of the scan tests on top of the mail system of tests/support: local
// messages by `cvtool post`, `mervask SCAN` runs, and in-process changes of a
// message base that cvtool cannot make (a header without text, a stale area
// counter).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bfiles/areas.h"
#include "tests/support/mail_system.h"
#include "tests/toss/toss_fixture.h"

namespace scantest {

using support::Record;
using support::System;
using RunResult = support::ShellResult;

// `cvtool post` of text (through a file) into area; extra options are added
// as given. From "Joe Local" to "All", subject "Local news" unless extra says
// otherwise; stored as given (--raw) unless extra gives --origin.
RunResult post(const System& sys, const std::string& area, const std::string& text,
               const std::string& extra = "");
// post, expecting success; answers the number of the new message ("" on failure,
// with a test failure recorded).
std::string post_ok(const System& sys, const std::string& area, const std::string& text,
                    const std::string& extra = "");

// `mervask SCAN` in the system's directory, in batch mode, with switches
// (such as "-R") after the operation word.
RunResult scan(const System& sys, const std::string& switches = "");

// Opens the system's AREAINFO.CV in this process, lets change edit the record of
// tag and writes it back. False when the area is not there or a step fails.
bool change_area(const System& sys, const std::string& tag,
                 const std::function<void(areas_rec&)>& change);

// Stores, in this process, a header without any text record in area tag, the
// way store_records numbers it, dated 1 month 2026; answers its number (0 on
// failure). month may be one no date has, as a damaged header would.
uint32_t store_header_without_text(const System& sys, const std::string& tag, int month = 2);

// Count of non-overlapping occurrences of needle.
int count_of(const std::string& haystack, const std::string& needle);
bool contains(const std::string& haystack, const std::string& needle);

}  // namespace scantest
