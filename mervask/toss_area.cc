#include "mervask/toss_area.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "base/fixed_text.h"
#include "bfiles/dberror.h"
#include "mervask/log.h"

namespace {

// Area records met in the current packet, by tag (area_number 0: unknown).
std::unordered_map<std::string, areas_rec> area_cache;
areas_rec netmail_cache;
bool netmail_cached = false;

}  // namespace

toss_area getarea(const char* tag) {
  int16_t status = get_net_areas(tag);
  if (status == 0) {
    set_key_to_areanumber();
    return {areas_info.area_number, areas_info.forward_only != 0};
  }
  if (status != 4) dmerror("Error on get net_areas", __FILE_NAME__, __LINE__, status, 0);
  return {};
}

int16_t create_area(const char* tag) {
  uint32_t last = 0;
  int16_t status = get_last_net_areas(&last);
  dmerror("error on get last", __FILE_NAME__, __LINE__, status, 0);
  if (status != 0) last = 0;
  std::memset(&areas_info, 0, sizeof areas_info);
  areas_info.area_number = last + 1;
  base::copy_fixed(areas_info.area_name, sizeof areas_info.area_name, tag);
  base::copy_fixed(areas_info.echo_tag, sizeof areas_info.echo_tag, tag);
  areas_info.area_flags = AREA_FLAG_ECHOMAIL;
  if (std::strcmp(tag, "BINKLEY") == 0 || std::strcmp(tag, "C_ECHO") == 0) {
    areas_info.links[0] = kPresetUplinks[0];
    areas_info.links[1] = kPresetUplinks[1];
  }
  status = add_areas();
  // A tag that equals another area's name cannot be added (status 5). Ending
  // the run would stop every later run at the same packet, so only that case
  // is reported without ending it; the message then goes to the bad packet.
  dmerror("Could not add AREA", __FILE_NAME__, __LINE__, status, status == 5 ? 0 : 1);
  return status;
}

void forget_packet_areas() {
  area_cache.clear();
  netmail_cached = false;
}

toss_area echo_area(const char* tag, bool create) {
  auto cached = area_cache.find(tag);
  if (cached != area_cache.end()) {
    const uint32_t number = cached->second.area_number;
    if (number == 0) return {};
    areas_info = cached->second;
    return {number, areas_info.forward_only != 0};
  }
  toss_area area = getarea(tag);
  if (area.number == 0 && create && create_area(tag) == 0) {
    area = {areas_info.area_number, false};
    logprintf("AREA (%5lu) %s auto'magic'ly inserted into database",
              static_cast<unsigned long>(areas_info.area_number), areas_info.area_name);
  }
  area_cache.emplace(tag, area.number != 0 ? areas_info : areas_rec{});
  return area;
}

toss_area netmail_area(uint32_t number) {
  // Netmail follows its own area's pass-through flag, never an earlier
  // echomail message's.
  if (!netmail_cached) {
    netmail_cached = true;
    if (get_areas(number, 0) == 0) {
      netmail_cache = areas_info;
    } else {
      std::memset(&netmail_cache, 0, sizeof netmail_cache);
    }
  }
  if (netmail_cache.area_number == number) areas_info = netmail_cache;
  return {number, netmail_cache.forward_only != 0};
}
