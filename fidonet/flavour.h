// The flavour of a node's mail in a BinkleyTerm-style outbound, as the BT word
// of a forward-node line names it.
#pragma once

#include <optional>
#include <string_view>

enum class flavour { normal, crash, hold, direct };

// The flavour of a BT word (NORMAL, CRASH, HOLD, DIRECT, case-blind).
std::optional<flavour> flavour_of_word(std::string_view word);
