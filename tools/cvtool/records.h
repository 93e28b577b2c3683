// The record types cvtool dump knows, and the JSON line of one record of each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class file_kind {
  kRecordManager,  // keyed file of the record manager, walked along key 0
  kPlainRecords,   // headerless sequence of fixed-size records
  kSingleRecord,   // exactly one record (an empty file counts as zeros when allowed)
};

struct record_type {
  const char* type;       // the --type name
  const char* file_name;  // the name it is recognised by ("" = none)
  std::size_t size;       // record size
  file_kind kind;
  // The JSON object (no line end) of one record of exactly size bytes.
  std::string (*to_json)(const unsigned char* rec, bool secrets);
};

// The type named by --type (its type name or its file name, case-blind).
const record_type* record_type_named(std::string_view name);
// The type recognised from a path's file name, case-blind.
const record_type* record_type_of_path(std::string_view path);
// "areas, header, ..." for messages.
std::string record_type_names();
