// Answers of the network shell. A plain host has no NetWare connection, so
// GetConnectionNumber answers 0 and the other calls fail; the calls keep the
// shell's shapes so the converter's logic stays as it was.
#pragma once

#include <cstdint>

namespace netware {

// Connection number of this workstation; 0 when there is no connection.
uint16_t GetConnectionNumber();

// Information about a connection. object_name receives up to 48 bytes
// (NUL-terminated). Returns 0 on success, non-zero on failure.
int GetConnectionInformation(uint16_t connection_number, char object_name[48],
                             uint16_t* object_type, uint32_t* object_id, uint8_t login_time[7]);

// The default connection ID; 0 when there is none.
uint16_t GetDefaultConnectionID();

// Name of the file server of a connection into server_name (48 bytes).
void GetFileServerName(uint16_t connection_id, char server_name[48]);

}  // namespace netware
