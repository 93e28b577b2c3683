// Small text primitives: ASCII case-blind comparison, one number scanner and
// one line splitter.
//
// Layer: base/ includes only the standard library.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace base {

// true when a and b are equal ignoring ASCII case (other bytes compare as they are).
bool iequals(std::string_view a, std::string_view b);
// true when text begins with prefix, ignoring ASCII case.
bool istarts_with(std::string_view text, std::string_view prefix);

// The value of text as a whole number in radix (2..36): an optional '-' and
// at least one digit, nothing else (no blanks, no '+'); nullopt when text is not
// such a number or its value does not fit a long.
std::optional<long> scan_number(std::string_view text, int radix = 10);

// What ends a line.
enum class line_ends {
  lf,     // LF, or CR LF as one end, and a CR that ends the text; a CR elsewhere is
          // part of the line (control and list files)
  cr_lf,  // LF, CR LF as one end, or a lone CR (message texts from any editor)
};

// The line of text that starts at pos, without its end; pos moves past the
// end. A last line without an end is a line; nothing follows the end of the
// last line, so "a\n" is one line and "" none. nullopt once pos is at (or
// past) the end of text. The view points into text.
std::optional<std::string_view> next_line(std::string_view text, std::size_t& pos,
                                          line_ends ends = line_ends::lf);

}  // namespace base
