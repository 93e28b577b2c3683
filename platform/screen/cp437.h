// Code page 437, the character set of the screen cells, and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

// The glyph a cell byte shows: 0x00 and 0xFF as blanks, 0x01..0x1F and 0x7F as
// the PC's picture characters (smileys, arrows ...), the rest as code page 437.
char32_t cp437_glyph(uint8_t byte);
// UTF-8 of the glyphs of text (each byte as cp437_glyph shows it).
std::string cp437_to_utf8(std::string_view text);
// Code page 437 of UTF-8 text: ASCII as it is, every other character that
// code page 437 holds as its byte, anything else as unknown. Bytes that are
// not valid UTF-8 are kept as they are.
std::string utf8_to_cp437(std::string_view text, char unknown = '?');
// UTF-8 of one code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace screen
