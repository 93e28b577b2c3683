// One JSON object per line, as cvtool dump prints records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The JSON string literal (with quotes) of a UTF-8 text; control bytes and
// DEL are escaped as \u00XX.
std::string json_quote(std::string_view utf8);

// The JSON string literal of a NUL-terminated code-page-437 text inside a field
// of width bytes (a field without NUL is taken whole).
std::string json_cp437(const char* field, std::size_t width);

class json_line {
 public:
  json_line& num(const char* key, int64_t value);
  json_line& text(const char* key, const char* field, std::size_t width);  // cp437 field
  json_line& str(const char* key, std::string_view utf8);
  json_line& raw(const char* key, const std::string& json);  // a value already in JSON
  // The finished object, without line end.
  std::string done() const { return body_ + "}"; }

 private:
  void key(const char* k);
  std::string body_ = "{";
};
