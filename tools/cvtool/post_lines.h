// The lines a BBS editor adds to a local echomail message: a MSGID kludge, so
// that peers can recognise it as a duplicate, a tear line and an Origin line
// with the own address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct fido_address {
  unsigned zone = 0, net = 0, node = 0;
};

// "Z:N/N" with each number 1..65535 (net and node may be 0); nullopt otherwise.
std::optional<fido_address> parse_fido_address(std::string_view text);

// The address of the first NODE line of a MERVASK.CFG text, its lines and
// words taken as mervask takes them (keyword case-blind, words separated by
// blanks; the first word after it); nullopt when there is none or it does not read.
std::optional<fido_address> node_of_control_text(std::string_view text);

// The file in the message-base directory that numbers MSGIDs.
inline constexpr const char* kMsgidFileName = "MSGID.SEQ";

// The next MSGID serial of the system: the number in base_dir's MSGID.SEQ
// (8 hex digits) plus one, written back before it is answered. The file is
// locked while it is read and written, so two posts never get the same
// number. A missing, empty or unreadable number starts again from the
// current time in seconds, which stays above the numbers of earlier runs.
// nullopt with error set when the file cannot be opened, locked or written.
std::optional<uint32_t> next_msgid_serial(const std::string& base_dir, std::string& error);

// The longest Origin line peers take (its characters, without the line end).
inline constexpr std::size_t kOriginLineMax = 79;

// text (lines ended by CR LF, as the BBS keeps them) with "\x01MSGID: <own>
// <serial as 8 hex digits>" in front and, at its end, the tear line "--- "
// tear and " * Origin: <origin> (<own>)", each line ended by CR LF. origin is
// cut so that the Origin line keeps to kOriginLineMax characters.
std::string echomail_text(const std::string& text, const fido_address& own, uint32_t serial,
                          std::string_view tear, std::string_view origin);
