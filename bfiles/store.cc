/*
 * Stores messages: it puts text into stored form, takes a message number, updates the area record,
 * and inserts the text records before the header. Outside a batch, each store_records takes one
 * number through take_msg_number and updates its area at once with msgtoarea. Inside a batch,
 * batch_number reserves growing blocks in the info record and tally_of gathers per-area counters.
 * end_store_batch then writes those counters and returns unused numbers. begin_store_batch comes
 * first, and end_store_batch or abandon_store_batch follows.
 */
#include "bfiles/store.h"

#include <cstring>
#include <map>

#include "bfiles/areas.h"
#include "bfiles/dberror.h"
#include "bfiles/info.h"
#include "bfiles/text.h"

namespace {

// With its NUL a stored text must stay below this many bytes.
constexpr std::size_t kStoredLimit = STORED_TEXT_MAX + 2;  // 33,279
// Numbers reserved at a time: small for small packets, growing with big ones.
constexpr uint32_t kFirstBlock = 16;
// Block sizes double from kFirstBlock: 16, 32, 64, 128, 256, 512, then 1024 for every later block.
constexpr uint32_t kLargestBlock = 1024;

// exists is looked up once per area; count, first and last cover only this batch's messages to it.
struct area_tally {
  bool exists = false;
  uint32_t count = 0;
  uint32_t first = 0;
  uint32_t last = 0;
};

struct store_batch {
  bool active = false;
  uint32_t next = 0;       // next number of the reserved block
  uint32_t block_end = 0;  // last number of the reserved block (0: none)
  uint32_t block_size = kFirstBlock;
  uint32_t last_used = 0;
  std::map<uint32_t, area_tally> areas;
} batch;

uint32_t batch_number() {
  // A new block is reserved when none is held or the last is spent. Example: high_msg_number 100
  // and block_size 16 give the block 101..116 with high 116, and the next block will be 32 long.
  if (batch.block_end == 0 || batch.next > batch.block_end) {
    open_info();
    uint32_t first = info_info.high_msg_number + 1;
    info_info.high_msg_number += batch.block_size;
    if (info_info.low_msg_number == 0) info_info.low_msg_number = first;
    // msg_total grows by the whole block at once; give_back_numbers takes back whatever stays
    // unused.
    info_info.msg_total += batch.block_size;
    update_info();
    close_info();
    batch.next = first;
    batch.block_end = info_info.high_msg_number;
    if (batch.block_size < kLargestBlock) batch.block_size *= 2;
  }
  batch.last_used = batch.next;
  return batch.next++;
}

// The numbers of the block not handed out go back when the block is still the
// last one taken.
void give_back_numbers() {
  // Example: block 117..148 with next at 120 gives 29 numbers back, and high becomes 119. If the
  // block was the first ever taken (low set to its first number) and none was used, high drops
  // below low and low returns to 0.
  if (batch.block_end == 0 || batch.next > batch.block_end) return;
  open_info();
  // When another program reserved numbers after this block, high no longer equals block_end and
  // nothing is given back.
  if (info_info.high_msg_number == batch.block_end) {
    uint32_t unused = batch.block_end - batch.next + 1;
    info_info.high_msg_number -= unused;
    info_info.msg_total -= unused;
    if (info_info.high_msg_number < info_info.low_msg_number) info_info.low_msg_number = 0;
    update_info();
  }
  close_info();
}

area_tally& tally_of(uint32_t area) {
  auto [it, fresh] = batch.areas.try_emplace(area);
  // The area is looked up only on its first message of the batch; later messages reuse the answer.
  if (fresh) it->second.exists = get_areas(area, 0) == 0;
  return it->second;
}

}  // namespace

void begin_store_batch() {
  batch = store_batch{};
  batch.active = true;
}

void end_store_batch() {
  if (!batch.active) return;
  for (auto& [area, t] : batch.areas) {
    if (!t.exists || t.count == 0) continue;
    // The record is read again because areas_info is shared and holds whatever was last loaded; an
    // area gone since is skipped.
    if (get_areas(area, 0) != 0) continue;
    if (areas_info.first_msg == 0) areas_info.first_msg = t.first;
    areas_info.last_msg = t.last;
    areas_info.msg_count += t.count;
    int16_t status = update_areas(areas_info);
    dmerror("Error on update area", __FILE_NAME__, __LINE__, status, 1);
  }
  give_back_numbers();
  // Resetting also clears active, so store_records goes back to one number per message.
  batch = store_batch{};
}

void abandon_store_batch() {
  // No area writes and no give-back: the reserved numbers stay taken.
  batch = store_batch{};
}

bool store_batch_active() {
  return batch.active;
}

uint32_t last_batch_number() {
  return batch.last_used;
}

void split_at_seenby(std::string_view text, std::size_t* body_len, std::size_t* section) {
  std::size_t at = text.find("SEEN-BY:");
  if (at == std::string_view::npos) {
    *body_len = text.size();
    *section = text.size();
    return;
  }
  *section = at;
  *body_len = (at > 0 && text[at - 1] == '\x01') ? at - 1 : at;
}

stored_text_status make_stored_text(std::string_view body, std::string_view hidden,
                                    std::string& out) {
  // One staged copy keeps the AREA search simple across the body/hidden seam.
  static thread_local std::string staged;
  // staged is static per thread, so its capacity survives between calls.
  staged.assign(body);
  staged.append(hidden);
  std::size_t boundary = body.size();

  std::size_t area = staged.find("AREA:");
  if (area != std::string::npos) {
    std::size_t cut = (area > 0 && staged[area - 1] == '\x01') ? area - 1 : area;
    // With a 0x01 already before AREA:, the cut covers it and it is replaced by itself. Without
    // one, zero bytes are replaced by one 0x01, which is inserted. Example: body "AREA:X\r"
    // becomes "\x01AREA:X\r".
    staged.replace(cut, area - cut, 1, '\x01');
    // boundary is where the body ends within staged: it moves one place on when a 0x01 was
    // inserted before it, and stays when one was reused; in the example 7 becomes 8.
    if (area < boundary) boundary = boundary + 1 - (area - cut);
  }

  out.clear();
  // The extra room is for the LFs inserted after lone CRs.
  out.reserve(staged.size() + staged.size() / 16 + 16);
  // out must stay below cap characters; the place where it would not tells
  // which of the two messages applies.
  const std::size_t cap = kStoredLimit - 1;
  // Maps the staged index of the first character that does not fit to the body or the hidden part.
  // cap is 33,278, so out holds at most 33,277 characters.
  auto too_long_at = [boundary](std::size_t index) {
    return index < boundary ? stored_text_status::too_long
                            : stored_text_status::too_long_with_seenbys;
  };
  const char* s = staged.data();
  const std::size_t n = staged.size();
  std::size_t i = 0;
  while (i < n) {
    const void* cr = std::memchr(s + i, '\r', n - i);
    std::size_t end =
        cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - s) + 1 : n;
    std::size_t piece = end - i;
    // Each piece runs up to and including its CR. i + (cap - out.size()) - 1 is the staged index
    // of the character that would bring out to cap.
    if (out.size() + piece >= cap) return too_long_at(i + (cap - out.size()) - 1);
    out.append(s + i, piece);
    i = end;
    // A CR already followed by LF is left alone; a lone CR, even at the very end, gets an LF, so
    // "a\rb" becomes "a\r\nb".
    if (cr != nullptr && (i >= n || s[i] != '\n')) {
      if (out.size() + 1 >= cap) return too_long_at(end - 1);
      out.push_back('\n');
    }
  }
  return stored_text_status::ok;
}

void map_attributes(uint16_t attr, header_rec& hdr) {
  if (attr & 0x0001) hdr.msg_attr |= 0x01;
  if (attr & 0x0002) hdr.msg_attr2 |= 0x08;
  if (attr & 0x0010) hdr.msg_attr2 |= 0x04;
  if (attr & 0x0080) hdr.msg_attr2 |= 0x01;
  if (attr & 0x1000) hdr.msg_attr2 |= 0x10;
  if (attr & 0x2000) hdr.msg_attr2 |= 0x20;
}

int msgtoarea(uint32_t area, uint32_t msg_number) {
  // get_areas loads areas_info; when the area is not found, nothing is written and 0 answers.
  if (get_areas(area, 0) != 0) return 0;
  areas_info.last_msg = msg_number;
  if (areas_info.first_msg == 0) areas_info.first_msg = msg_number;
  areas_info.msg_count += 1;
  int16_t status = update_areas(areas_info);
  dmerror("Error on update area", __FILE_NAME__, __LINE__, status, 1);
  return 1;
}

store_result store_records(uint32_t area, header_rec& hdr, std::string_view text) {
  store_result result;
  if (batch.active) {
    result.msg_number = batch_number();
    area_tally& t = tally_of(area);
    result.area_found = t.exists;
    // Only found areas are counted; a message to a missing area still takes a number.
    if (t.exists) {
      if (t.count++ == 0) t.first = result.msg_number;
      t.last = result.msg_number;
    }
  } else {
    result.msg_number = take_msg_number();
    result.area_found = msgtoarea(area, result.msg_number) != 0;
  }

  // The texts go in before the header, so a header never names missing text.
  const uint32_t records = text_record_count(text.size());
  // rec is static, but only its first piece bytes are passed on and insert_text zeros the rest, so
  // bytes left from a longer piece do not carry over.
  static text_rec rec;
  std::size_t off = 0;
  for (uint32_t r = 0; r < records; ++r) {
    // The last piece carries the NUL; a text that fills its pieces exactly ends
    // with an empty record.
    std::size_t left = text.size() - off;
    // Example: a text of 3,570 bytes gives 3,572 / 3,570 + 1 = 2 records: a full piece, then a
    // piece of 0 bytes whose zeros end the text.
    std::size_t piece = left < MSG_TEXT_PIECE ? left : MSG_TEXT_PIECE;
    std::memcpy(rec.msg_text, text.data() + off, piece);
    off += piece;
    int16_t status = insert_text(result.msg_number, rec, piece);
    if (status != 0 && status != 5) dmerror("Error on add text", __FILE_NAME__, __LINE__, status, 1);
  }

  hdr.area_number = area;
  hdr.msg_number = result.msg_number;
  hdr.text_records = records;
  int16_t status = insert_header(hdr);
  if (status != 0 && status != 5) dmerror("error on add header", __FILE_NAME__, __LINE__, status, 1);
  return result;
}
