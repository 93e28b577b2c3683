/*
 * Answers every network-shell query as a host without a NetWare connection: numbers and IDs are 0,
 * and every name and field comes back zeroed.
 */
#include "platform/netware/netware.h"

#include <cstring>

namespace netware {

uint16_t GetConnectionNumber() {
  return 0;
}

int GetConnectionInformation(uint16_t connection_number, char object_name[48],
                             uint16_t* object_type, uint32_t* object_id, uint8_t login_time[7]) {
  (void)connection_number;
  // Outputs are zeroed even on failure, so a caller reading them sees an empty name.
  std::memset(object_name, 0, 48);
  if (object_type) *object_type = 0;
  if (object_id) *object_id = 0;
  if (login_time) std::memset(login_time, 0, 7);
  return 0xFF;  // no such connection
}

uint16_t GetDefaultConnectionID() {
  return 0;
}

void GetFileServerName(uint16_t connection_id, char server_name[48]) {
  (void)connection_id;
  std::memset(server_name, 0, 48);
}

}  // namespace netware
