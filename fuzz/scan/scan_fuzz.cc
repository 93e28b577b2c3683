// Any bytes as one stored message, scanned out of an area with links on a
// message base of its own. The first byte gives the number of text records
// (0..3), the next two the length of each, the next 242 the header record
// (its area and number are set here); the rest, repeated to that length, is
// each record's text, NUL or not. process_area must neither crash nor end the
// program. The export is taken back and the message deleted afterwards.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bfiles/areas.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/text.h"
#include "bfiles/turcbtrv.h"
#include "fuzz/common/scratch.h"
#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/msgbuf.h"
#include "mervask/pacing.h"
#include "mervask/scan.h"
#include "mervask/screen.h"
#include "platform/recman/recman.h"

namespace {

std::string root;
constexpr uint32_t kArea = 2;

void add_area(uint32_t number, const char* tag, int links) {
  std::memset(&areas_info, 0, sizeof areas_info);
  areas_info.area_number = number;
  std::snprintf(areas_info.area_name, sizeof areas_info.area_name, "%s", tag);
  std::snprintf(areas_info.echo_tag, sizeof areas_info.echo_tag, "%s", tag);
  areas_info.area_flags = AREA_FLAG_ECHOMAIL;
  for (int i = 0; i < links; ++i) areas_info.links[i] = {2, 250, static_cast<uint16_t>(20 + i)};
  if (add_areas() != 0) std::abort();
}

// Stores one text record as it stands, all of its bytes.
void insert_raw_text(uint32_t number, const uint8_t* chunk, std::size_t chunk_len,
                     std::size_t length) {
  std::memset(&text_info, 0, sizeof text_info);
  text_info.msg_number = number;
  for (std::size_t i = 0; i < length && chunk_len > 0; ++i) {
    text_info.msg_text[i] = static_cast<char>(chunk[i % chunk_len]);
  }
  uint16_t len = text_sz;
  if (BTRV(recman::kInsert, text_pos, &text_info, &len, text_keys, 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  root = fuzz::make_scratch_dir("scan_fuzz");
  mkdir((root + "out").c_str(), 0755);
  mervask::set_screen_shown(false);
  mervask::front_end();
  if (create_areas((root + "AREAINFO.CV").c_str()) != 0 ||
      open_areas((root + "AREAINFO.CV").c_str()) != 0)
    std::abort();
  if (create_header((root + "MSGHDR.CV").c_str()) != 0 ||
      open_header((root + "MSGHDR.CV").c_str()) != 0)
    std::abort();
  if (create_text((root + "MSGTXT.CV").c_str()) != 0 ||
      open_text((root + "MSGTXT.CV").c_str()) != 0)
    std::abort();
  if (create_info((root + "MSGINFO.CV").c_str()) != 0 || setup_info(root.c_str()) != 0)
    std::abort();
  add_area(kArea, "TEST", 2);
  writable_config().mailcfg.own_zone = 2;
  writable_config().mailcfg.own_net = 250;
  writable_config().mailcfg.own_node = 10;
  std::snprintf(writable_config().mailcfg.outbound_path,
                sizeof writable_config().mailcfg.outbound_path, "%sout/", root.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static uint32_t number = 0;
  if (size < 3) return 0;
  const int records = data[0] & 3;
  const std::size_t length = (data[1] | (data[2] << 8)) % (sizeof text_info.msg_text + 1);
  data += 3;
  size -= 3;
  header_rec h{};
  std::memcpy(&h, data, std::min(size, sizeof h));
  const std::size_t used = std::min(size, sizeof h);
  data += used;
  size -= used;

  ++number;
  h.area_number = kArea;
  h.msg_number = number;
  if (insert_header(h) != 0) std::abort();
  for (int i = 0; i < records; ++i) insert_raw_text(number, data, size, length);

  if (get_net_areas("TEST") != 0 || set_key_to_areanumber() != 0) std::abort();
  areas_rec area = areas_info;
  area.last_msg = number;
  area.high_water = number - 1;
  if (update_areas(area) != 0 || get_net_areas("TEST") != 0) std::abort();

  mark_packets();
  process_area(current_msg());
  cut_back_packets();
  fuzz::clear_dir(root + "out/");

  (void)delete_text(number);
  if (get_header_num_in_area(kArea, number) != 0 || delete_current_header_in_area() != 0)
    std::abort();
  return 0;
}
