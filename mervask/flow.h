// The BinkleyTerm-style outbound (BINKLEY in MERVASK.CFG), as binkd reads it:
// a node's mail is announced by flow files instead of attach messages.
//
// Where: the node's files lie in the outbound directory for the own zone, in
// "outbound.zzz" beside it (zone in three lowercase hex digits) for another
// zone, and for a point in "NNNNnnnn.pnt/" inside that directory.
// Names: "NNNNnnnn" of net and node in four lowercase hex digits each
// ("0000pppp" for a point in its ".pnt" directory), with the flavour of the
// node's BT word: NORMAL, CRASH, HOLD, DIRECT give the flow files ".flo",
// ".clo", ".hlo", ".dlo" (lists of files to send) and the plain packets ".out",
// ".cut", ".hut", ".dut".
// Lines: a bundle is listed as "#<full path>" (the mailer truncates it once
// sent, so its name is not taken again the same day), a packet that cannot
// become the node's plain packet as "^<full path>" (deleted once sent).
// Busy flag: while "NNNNnnnn.bsy" or ".csy" exists the node's files are not
// touched; we hold our own ".bsy" (created exclusively) while we change them.
// A flag older than kStaleBusySeconds is reported as stale in the log and
// still respected: the sysop (or the mailer's kill-old-bsy) removes it.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mervask/flavour.h"

struct ftn_address {
  int zone = 0, net = 0, node = 0, point = 0;
};

// The directory (ending in "/") of to's files, for the own zone own_zone and
// the outbound directory outbound (ending in "/").
std::string flow_dir(const std::string& outbound, int own_zone, const ftn_address& to);
// "NNNNnnnn", or "0000pppp" for a point.
std::string flow_base(const ftn_address& to);
// The flow file (".flo" ...) and plain packet (".out" ...) names of to.
std::string flow_file_name(const ftn_address& to, flavour f);
std::string plain_packet_name(const ftn_address& to, flavour f);

// A busy flag older than this is reported as stale.
inline constexpr std::time_t kStaleBusySeconds = 60 * 60;

enum class busy_result { taken, busy, stale, failed };

// Our ".bsy" for a node: taken when created, removed when the object goes.
class busy_flag {
 public:
  busy_flag() = default;
  ~busy_flag();
  busy_flag(const busy_flag&) = delete;
  busy_flag& operator=(const busy_flag&) = delete;
  // Tries to take the flag of to in dir (made when missing) at time now.
  // busy: another's ".bsy"/".csy" is there; stale: it is older than
  // kStaleBusySeconds; failed: the flag could not be made (errno set).
  busy_result take(const std::string& dir, const ftn_address& to, std::time_t now);

 private:
  std::string path_;
};

// One line of a flow file: its prefix ('#', '^', '~', '-', '!', '@' or 0)
// and the path.
struct flow_line {
  char prefix = 0;
  std::string path;
};

// The lines of a flow file's text (empty lines skipped); nullopt when a line
// is not one a mailer could take: no absolute path, control characters.
std::optional<std::vector<flow_line>> parse_flow(std::string_view text);

// Announces the finished packet packet_path to to the BinkleyTerm way. For an
// archived node (pack set) the packet goes into the node's bundle of today
// still listed in one of its flow files, else into a new bundle (day rules of
// close.h, in the node's directory) that is listed first; pack runs the PACK
// command and answers its success. For a NONE node (pack empty) the packet
// becomes the node's plain packet, or when that is taken is listed with "^".
// True when handed over; false leaves the packet to the next run: the node is
// busy, a flow file is not ours or lists a missing file (left as it is), or
// a file could not be written or packing failed (all logged).
bool flow_hand_over(const std::string& outbound, int own_zone, int own_net, int own_node,
                    const ftn_address& to, flavour f, const std::string& packet_path,
                    const std::function<bool(const std::string& bundle)>& pack);
