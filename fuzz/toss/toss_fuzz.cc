// Any bytes as an inbound packet, tossed by process_packet into a message base
// of its own (areas with links, a pass-through area, area creation allowed):
// no crash, no sanitizer report, no exit, and the packet file is always gone
// afterwards. Outbound and bad packets are cleared between inputs. The packet
// is tossed from inside the scratch directory, as mervask tosses from its
// own; libFuzzer's working directory stays as it was, so relative corpus and
// artifact paths keep working.
#include <sys/stat.h>
#include <unistd.h>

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
#include "fuzz/common/scratch.h"
#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "mervask/toss.h"

namespace {

std::string root;

void add_area(uint32_t number, const char* tag, const char* name, bool pass, int links) {
  std::memset(&areas_info, 0, sizeof areas_info);
  areas_info.area_number = number;
  std::snprintf(areas_info.area_name, sizeof areas_info.area_name, "%s", name);
  std::snprintf(areas_info.echo_tag, sizeof areas_info.echo_tag, "%s", tag);
  areas_info.forward_only = pass ? 1 : 0;
  areas_info.area_flags = AREA_FLAG_ECHOMAIL;
  for (int i = 0; i < links; ++i) {
    areas_info.links[i] = {2, 250, static_cast<uint16_t>(20 + i)};
  }
  if (add_areas() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  root = fuzz::make_scratch_dir("toss_fuzz");
  mkdir((root + "out").c_str(), 0755);
  mkdir((root + "bad").c_str(), 0755);
  mervask::set_screen_shown(false);
  mervask::front_end();

  if (create_areas((root + "AREAINFO.CV").c_str()) != 0) std::abort();
  if (create_header((root + "MSGHDR.CV").c_str()) != 0 ||
      open_header((root + "MSGHDR.CV").c_str()) != 0)
    std::abort();
  if (create_text((root + "MSGTXT.CV").c_str()) != 0 ||
      open_text((root + "MSGTXT.CV").c_str()) != 0)
    std::abort();
  if (create_info((root + "MSGINFO.CV").c_str()) != 0 || setup_info(root.c_str()) != 0)
    std::abort();
  add_area(2, "TEST", "Test Area", false, 2);
  add_area(3, "PASS", "Pass Area", true, 1);
  add_area(4, "NETMAIL", "Netmail Area", false, 0);

  writable_config().mailcfg.own_zone = 2;
  writable_config().mailcfg.own_net = 250;
  writable_config().mailcfg.own_node = 10;
  writable_config().mailcfg.netmail_area = 4;
  std::snprintf(writable_config().mailcfg.outbound_path,
                sizeof writable_config().mailcfg.outbound_path, "%sout/", root.c_str());
  std::snprintf(writable_config().mailcfg.badecho_path,
                sizeof writable_config().mailcfg.badecho_path, "%sbad/", root.c_str());
  writable_config().ok_to_create_areas = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const char kName[] = "0000FUZZ.PKT";
  fuzz::write_file(root + kName, data, size);
  {
    fuzz::InDir in(root);
    process_packet(kName);
  }

  struct stat st {};
  if (stat((root + kName).c_str(), &st) == 0 || packet_in_progress()) std::abort();
  // Everything this input forwarded was opened during it: cut back is removal.
  cut_back_packets();
  fuzz::clear_dir(root + "out/");
  fuzz::clear_dir(root + "bad/");
  return 0;
}
