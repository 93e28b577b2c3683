// Small text primitives: ASCII case-blind comparison and one number scanner.
//
// Layer: base/ includes only the standard library.
#pragma once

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

}  // namespace base
