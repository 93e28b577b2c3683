// The control record of the run and the archive types, as read from
// MERVASK.CFG by get_cntl_file (cntl.h). Every module that works with the
// configuration includes this header, not the reader.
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

// The control record: filled once per session by get_cntl_file, read-only
// afterwards. Texts are NUL-terminated; directory texts end in "/".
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

extern mailcfg_rec mailcfg;
extern int16_t mailer_type;         // 0 BinkleyTerm (default), 1 FrontDoor
extern int16_t ok_to_create_areas;  // 1 when CREATEAREAS is given
// BINKLEY is the last mailer keyword given: the outbound is announced by flow
// files (flow.h). Without BINKLEY or FD, attach messages as with FD.
extern bool binkley_outbound;
// DUPES: how many message keys the dupe base keeps (0: no dupe checks).
inline constexpr uint32_t kDefaultDupeLimit = 20000;
extern uint32_t dupe_limit;
extern int16_t keep_dupes;  // 1 when KEEPDUPES is given
