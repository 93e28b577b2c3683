/*
 * Reads FILES.RA records and decodes their length-prefixed fields, with the blank-trimming helpers
 * that the list code also uses.
 */
#include "kelvo/ra_record.h"

#include <algorithm>

#include "base/le.h"

std::string pas2c(std::span<const uint8_t> field) {
  if (field.empty()) return {};
  // Example: in the 32-byte name field a length byte of 40 reads only 31 characters.
  std::size_t len = std::min<std::size_t>(field[0], field.size() - 1);
  return std::string(reinterpret_cast<const char*>(field.data() + 1), len);
}

std::size_t strip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

std::string trim_blanks(std::string_view text) {
  text.remove_prefix(strip_blanks(text));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

ra_area decode_ra_record(const ra_record& rec) {
  std::span<const uint8_t> all(rec);
  ra_area a;
  a.name = pas2c(all.subspan(kRaNameOffset, kRaNameField));
  a.path = pas2c(all.subspan(kRaPathOffset, kRaPathField));
  // Read as little-endian, whatever the host's byte order.
  a.value114 = base::get_le16(&rec[kRaValueOffset]);
  std::copy_n(rec.begin() + kRaBytesOffset, 4, a.bytes116.begin());
  return a;
}

bool read_ra_record(std::FILE* f, ra_record& rec) {
  // Cleared first so that a short read leaves nothing of the previous record behind the new bytes.
  rec.fill(0);
  return std::fread(rec.data(), 1, rec.size(), f) == rec.size();
}
