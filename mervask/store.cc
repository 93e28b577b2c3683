/*
 * Stores the current tossed message in the message base. The text is split before its SEEN-BY
 * section, and that section is hidden through the two seenby.h work areas. make_stored_text then
 * joins body and hidden lines into one static buffer, and store_records writes it with the mapped
 * header.
 */
#include "mervask/store.h"

#include <string>
#include <string_view>

#include "mervask/counters.h"
#include "mervask/log.h"
#include "mervask/msgbuf.h"
#include "mervask/operation.h"
#include "mervask/screen.h"
#include "mervask/seenby.h"

bool store_tossed_message(current_message& msg, uint32_t area, uint16_t attr, header_rec& hdr,
                          const char* area_text, const char* pkt_name) {
  std::string_view text(msg.text);
  std::size_t body_len = 0;
  std::size_t section = 0;
  split_at_seenby(text, &body_len, &section);

  std::string_view hidden;
  // When section does not lie before the end, there are no SEEN-BY lines and hidden stays empty.
  if (section < text.size()) {
    std::string_view seenbys = text.substr(section);
    // hide_seenbys reads work area 2 and writes work area 1, so the section is loaded into seenby2
    // first.
    if (load_seenby_section(msg.seenby2, seenbys.data()) != 0) {
      hide_seenbys(msg);  // on refusal work area 1 holds the lines unhidden
      hidden = msg.seenby1;
    } else {
      // Too long for the work areas: stored as they came rather than lost.
      hidden = seenbys;
    }
  }

  static std::string stored;
  stored_text_status status = make_stored_text(text.substr(0, body_len), hidden, stored);
  if (status != stored_text_status::ok) {
    logprintf(status == stored_text_status::too_long ? "MAX messagesize exceeded"
                                                     : "MAX messagesize exceeded adding seenbys");
    mervask::wprintf(15, "MAX message size exceeded");
    alert();
    logprintf("Packet '%s': Msg #%d (%s) too large to store - skipping", pkt_name,
              mervask::counters.mtotal, area_text);
    return false;
  }

  map_attributes(attr, hdr);
  hdr.toss_time = static_cast<uint32_t>(run_operation().started);
  store_result result = store_records(area, hdr, stored);
  // A missing area is only reported: mtoss still rises and true is answered.
  if (!result.area_found) {
    mervask::wprintf(15, "Area '%s' not found in AREADEF.SYS!", area_text);
    logprintf("Packet '%s': Message %d -- Area '%s' not setup", pkt_name, mervask::counters.mtotal,
              area_text);
  }
  mervask::counters.mtoss += 1;
  return true;
}
