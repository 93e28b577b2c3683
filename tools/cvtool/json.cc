/*
 * Builds the single-line JSON objects that dump prints. json_quote escapes quotes, backslashes and
 * control bytes; json_cp437 first cuts a fixed-width code-page-437 field at its NUL and converts
 * it to UTF-8. json_line appends "key":value pairs to a body that starts as "{", and done() closes
 * it. Every appender returns the line, so calls chain.
 */
#include "tools/cvtool/json.h"

#include <cstdio>
#include <cstring>

#include "bfiles/console.h"

std::string json_quote(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_cp437(const char* field, std::size_t width) {
  return json_quote(cp437_to_utf8(std::string_view(field, strnlen(field, width))));
}

void json_line::key(const char* k) {
  // A body longer than "{" already holds a pair, so commas go only between pairs.
  if (body_.size() > 1) body_ += ",";
  body_ += json_quote(k);
  body_ += ":";
}

json_line& json_line::num(const char* k, int64_t value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

json_line& json_line::text(const char* k, const char* field, std::size_t width) {
  key(k);
  body_ += json_cp437(field, width);
  return *this;
}

json_line& json_line::str(const char* k, std::string_view utf8) {
  key(k);
  body_ += json_quote(utf8);
  return *this;
}

json_line& json_line::raw(const char* k, const std::string& json) {
  key(k);
  body_ += json;
  return *this;
}
