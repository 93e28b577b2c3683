/*
 * Maps a BT word to its flavour by a case-blind, whole-word comparison against four names.
 */
#include "fidonet/flavour.h"

#include <strings.h>

#include <cstring>

std::optional<flavour> flavour_of_word(std::string_view word) {
  static constexpr const char* kWords[4] = {"NORMAL", "CRASH", "HOLD", "DIRECT"};
  static constexpr flavour kFlavours[4] = {flavour::normal, flavour::crash, flavour::hold,
                                           flavour::direct};
  for (int i = 0; i < 4; ++i) {
    // Equal lengths are required first, so "CRA" and "CRASHED" fail, and strncasecmp reads no more
    // than word.size() bytes of either string.
    if (word.size() == std::strlen(kWords[i]) &&
        strncasecmp(word.data(), kWords[i], word.size()) == 0)
      return kFlavours[i];
  }
  return std::nullopt;
}
