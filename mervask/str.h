// In-place string helpers for command templates. They work on NUL-terminated
// texts of at most 299 characters (300-byte work buffers); longer texts are
// treated as their first 299 characters.
#pragma once

// 0-based position of the first occurrence of search in text, or -1.
int s_pos(const char* text, const char* search);

// Removes count characters at pos. Nothing happens when pos is negative or
// not below the length of text, or count is not positive; a count that passes
// the end stops at the end.
void s_delete(char* text, int pos, int count);

// Inserts ins into text at pos and cuts the result to max_len characters
// (at most 299). Nothing happens when pos is negative or greater than the
// length of text.
// REQUIRES: text has room for max_len + 1 bytes (and at least its own length + 1).
void s_insert(char* text, const char* ins, int pos, int max_len);
