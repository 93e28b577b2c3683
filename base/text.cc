/*
 * Case-blind comparison, number scanning through std::from_chars and line splitting, all on
 * string_view without allocating; next_line answers views into the caller's text and moves the
 * caller's pos.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>

namespace base {
namespace {

// Folds only A to Z, so bytes above 0x7F compare unchanged whatever the locale.
char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

std::optional<long> scan_number(std::string_view text, int radix) {
  long v = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, v, radix);
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return v;
}

std::optional<std::string_view> next_line(std::string_view text, std::size_t& pos, line_ends ends) {
  if (pos >= text.size()) return std::nullopt;
  const std::size_t start = pos;
  std::size_t end = text.find_first_of(ends == line_ends::lf ? "\n" : "\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  pos = std::min(end + 1, text.size());
  // Example under cr_lf: "a\r\nb" finds the CR at 1, answers "a", and pos skips the LF to 3; under
  // lf only LF is searched, so the else branch trims the CR before it.
  if (end < text.size() && text[end] == '\r') {
    if (pos < text.size() && text[pos] == '\n') ++pos;
  } else if (end > start && text[end - 1] == '\r') {
    --end;  // CR LF, or a last line ended by CR alone
  }
  return text.substr(start, end - start);
}

}  // namespace base
