// Files that carry link passwords: outbound packets and bundles, bad-echo
// packets (a packet header holds the session password) and MERVASK.CFG. They
// are created readable and writable by their owner only (0600), whatever the
// umask: the mailer that sends them runs as the same user as mervask.
#pragma once

#include <sys/types.h>

#include <string>

inline constexpr mode_t kOwnerOnlyMode = 0600;

// Sets path to kOwnerOnlyMode when it exists with other bits; a failure is
// logged. Answers true when the file is owner-only afterwards.
bool make_owner_only(const std::string& path);

// Logs a warning when the file at path can be read by other users.
void warn_if_others_can_read(const std::string& path);
