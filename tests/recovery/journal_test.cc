// The outbound journal's records: what is written is read back, and a record
// cut short or damaged ends the journal there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mervask/outjournal.h"

namespace {

inbound_identity sample_inbound() {
  inbound_identity id;
  id.path = "/var/spool/mail/0000abcd.PKT";
  id.ino = 123456789;
  id.size = 40000;
  id.mtime_ns = 1772000000123456789;
  return id;
}

TEST(OutJournal, RecordsReadBackInOrder) {
  inbound_identity in = sample_inbound();
  std::string bytes =
      encode_journal_record(&in, {{"0e05211b.$$$", 77, 1000}, {"0e05211c.$$$", 78, 58}});
  bytes += encode_journal_record(nullptr, {{"0e05211b.$$$", 77, 5000}});
  bytes += encode_journal_record(nullptr, {});

  journal_contents c = read_journal(bytes);
  EXPECT_EQ(c.records, 3);
  ASSERT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.entries[0].name, "0e05211b.$$$");
  EXPECT_EQ(c.entries[0].ino, 77u);
  EXPECT_EQ(c.entries[0].length, 1000u);
  EXPECT_EQ(c.entries[1].name, "0e05211c.$$$");
  EXPECT_EQ(c.entries[1].length, 58u);
  EXPECT_EQ(c.entries[2].length, 5000u);
  ASSERT_EQ(c.inbound.size(), 1u);
  EXPECT_EQ(c.inbound[0].path, in.path);
  EXPECT_EQ(c.inbound[0].ino, in.ino);
  EXPECT_EQ(c.inbound[0].size, in.size);
  EXPECT_EQ(c.inbound[0].mtime_ns, in.mtime_ns);
}

TEST(OutJournal, ARecordCutShortOrDamagedEndsTheJournal) {
  const std::string first = encode_journal_record(nullptr, {{"a.$$$", 1, 100}});
  const std::string second = encode_journal_record(nullptr, {{"a.$$$", 1, 900}});
  // Every cut inside the second record, and a flipped byte at every offset of
  // it, leave the first record as the last word.
  for (std::size_t cut = 0; cut < second.size(); ++cut) {
    journal_contents c = read_journal(first + second.substr(0, cut));
    ASSERT_EQ(c.records, 1) << "cut at " << cut;
    ASSERT_EQ(c.entries.back().length, 100u);
  }
  for (std::size_t at = 0; at < second.size(); ++at) {
    std::string damaged = second;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    journal_contents c = read_journal(first + damaged + first);
    ASSERT_EQ(c.records, 1) << "damaged at " << at;
    ASSERT_EQ(c.entries.back().length, 100u);
  }
  EXPECT_EQ(read_journal("").records, 0);
  EXPECT_EQ(read_journal(std::string(100, '\0')).records, 0);
}

}  // namespace
