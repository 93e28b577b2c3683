// The control record of the mail processor and the archive types, as
// MERVASK.CFG gives them.
//
// Layer: fidonet/ includes base/ only.
#pragma once

#include <cstdint>

// Archive types; the codes index unpack_cmd and pack_cmd and are stored in
// MERVASK.FWD. NONE is for forward-node lines only.
enum : int {
  ARC_ZIP = 0,
  ARC_ZOO = 1,
  ARC_PAK = 2,
  ARC_ARC = 3,
  ARC_ARJ = 4,
  ARC_LHA = 5,
  ARC_LZH = 6,
  ARC_NONE = 7,
};
inline constexpr int kArchiveCommands = 7;  // ZIP..LZH have command templates

// "ZIP", "ZOO", ... "LZH", "NONE", indexed by code.
extern const char* const archive_names[8];

// The control record as MERVASK.CFG fills it (fidonet/cntl_parse.h). Texts are
// NUL-terminated; directory texts end in "/".
struct mailcfg_rec {
  char system_path[80];                   // SYSTEMPATH (kept, not used)
  char msgbase_path[80];                  // from CVCONFIG.000
  char mail_path[80];                     // MAILPATH: inbound archives
  char outbound_path[80];                 // OUTBOUND
  char badecho_path[80];                  // BADECHO
  char fdnet_path[80];                    // FDNETDIR: FrontDoor netmail
  char unpack_cmd[kArchiveCommands][80];  // UNPACK templates by code
  char pack_cmd[kArchiveCommands][80];    // PACK templates by code
  int16_t own_zone, own_net, own_node;    // NODE
  char log_path[80];                      // LOGPATH, used as given
  uint16_t netmail_area;                  // NETMAIL
};

// The DUPES count without the keyword, and the largest one allowed: a run
// holds every key in memory, about 150 bytes each.
inline constexpr uint32_t kDefaultDupeLimit = 20000;
inline constexpr long kDupeLimitMax = 1000000;
