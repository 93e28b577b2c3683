/*
 * Tests the message-text file, which stores one message's text as a run of records keyed by
 * message number, each with a 3571-byte msg_text piece. insert_message_text splits the text and
 * inserts the records, and text_record_count predicts how many there will be. get_text and
 * get_next_text walk the pieces, ending with 4 at the next message or 9 at end of file.
 * read_message_text joins the pieces back together.
 */
#include "bfiles/text.h"

#include <cstring>
#include <string>
#include <vector>

#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "gtest/gtest.h"
#include "tests/bfiles/common.h"

namespace {

class TextTest : public testing::Test {
 protected:
  FakeHost host_;
  void SetUp() override {
    path_ = t_.path("MSGTXT.CV");
    ASSERT_EQ(create_text(path_.c_str()), 0);
    ASSERT_EQ(open_text(path_.c_str()), 0);
  }
  void TearDown() override { close_databases(); }

  // The msg_text fields of the message's records, each as its full 3571 bytes.
  std::vector<std::string> records(uint32_t msg) {
    std::vector<std::string> out;
    int16_t st = get_text(msg);
    while (st == 0) {
      // Copies the whole field, not just up to the NUL, so any stale bytes after the terminator
      // are caught.
      out.emplace_back(text_info.msg_text, sizeof text_info.msg_text);
      st = get_next_text(msg);
    }
    return out;
  }

  static std::string text_of(size_t n) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 26);
    return s;
  }

  TempDir t_;
  std::string path_;
};

TEST_F(TextTest, PiecesAndRecordCounts) {
  struct Case {
    size_t length;
    uint32_t records;
    size_t first_piece;  // text bytes in the first record
    size_t last_piece;   // text bytes in the last record
  } cases[] = {
      {0, 1, 0, 0},          {100, 1, 100, 100},
      {3567, 1, 3567, 3567}, {3568, 2, 3568, 0},  // text and NUL, then an empty record
      {3570, 2, 3570, 0},                         // the NUL alone in the second record
      {7140, 3, 3570, 0},
  };
  uint32_t msg = 100;
  for (const Case& c : cases) {
    ++msg;
    std::string text = text_of(c.length);
    uint32_t count = 0;
    ASSERT_EQ(insert_message_text(msg, text.data(), text.size(), &count), 0);
    EXPECT_EQ(count, c.records) << c.length;
    // The predicted count must match what the insertion produced.
    EXPECT_EQ(text_record_count(c.length), c.records);
    std::vector<std::string> recs = records(msg);
    ASSERT_EQ(recs.size(), c.records) << c.length;
    EXPECT_EQ(strnlen(recs.front().data(), 3571), c.first_piece) << c.length;
    EXPECT_EQ(strnlen(recs.back().data(), 3571), c.last_piece) << c.length;
    for (const std::string& r : recs) {
      size_t len = strnlen(r.data(), r.size());
      // Every byte after a piece's terminating NUL must be zero.
      EXPECT_EQ(r.find_first_not_of('\0', len), std::string::npos) << "bytes after the NUL";
    }
    std::string back;
    ASSERT_EQ(read_message_text(msg, back), 0);
    // Reading back joins the pieces into exactly the original text.
    EXPECT_EQ(back, text);
  }
}

TEST_F(TextTest, ShortTextAfterLongOneHasOnlyZerosAfterItsNul) {
  text_rec rec;
  std::memset(rec.msg_text, 'x', sizeof rec.msg_text);  // stale bytes in the caller's buffer
  std::memcpy(rec.msg_text, "hello", 5);
  // Stores message 7 in the caller's record as well. The stored copy must have only zeros after
  // the five text bytes, despite the 'x' bytes in the buffer.
  ASSERT_EQ(insert_text(7, rec, 5), 0);
  EXPECT_EQ(val(rec.msg_number), 7u);
  ASSERT_EQ(get_text(7), 0);
  EXPECT_STREQ(text_info.msg_text, "hello");
  for (size_t i = 5; i < sizeof text_info.msg_text; ++i) ASSERT_EQ(val(text_info.msg_text[i]), 0);
}

TEST_F(TextTest, OversizedPieceIsRefused) {
  text_rec rec{};
  testing::internal::CaptureStdout();
  // A piece longer than MSG_TEXT_PIECE is refused with 28 and a message printed without a newline,
  // and nothing is stored.
  EXPECT_EQ(insert_text(7, rec, MSG_TEXT_PIECE + 1), 28);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error on Insert text dmstatus: 28");
  EXPECT_EQ(get_text(7), 4);
}

TEST_F(TextTest, NextTextStopsAtTheNextMessage) {
  std::string a = text_of(4000), b = text_of(10);
  ASSERT_EQ(insert_message_text(1, a.data(), a.size(), nullptr), 0);
  ASSERT_EQ(insert_message_text(2, b.data(), b.size(), nullptr), 0);
  ASSERT_EQ(get_text(1), 0);
  ASSERT_EQ(get_next_text(1), 0);
  EXPECT_EQ(text_info.msg_number, 1u);
  // Reaching message 2's piece returns 4 with dmstatus 0, and text_info still holds message 1's
  // second piece.
  EXPECT_EQ(get_next_text(1), 4);
  EXPECT_EQ(dmstatus, 0);
  // The next message's piece was looked at by key only.
  EXPECT_EQ(text_info.msg_number, 1u);
  ASSERT_EQ(get_text(2), 0);
  EXPECT_EQ(get_next_text(2), 9);
}

TEST_F(TextTest, DeleteText) {
  std::string three = text_of(8000), other = text_of(50);
  ASSERT_EQ(insert_message_text(1, three.data(), three.size(), nullptr), 0);
  ASSERT_EQ(insert_message_text(2, other.data(), other.size(), nullptr), 0);
  ASSERT_EQ(records(1).size(), 3u);
  // Deleting removes all three records of message 1 and leaves message 2's. Deleting a message
  // with no text left gives 4.
  EXPECT_EQ(delete_text(1), 0);
  EXPECT_EQ(get_text(1), 4);
  EXPECT_EQ(records(2).size(), 1u);
  EXPECT_EQ(delete_text(1), 4);  // no text any more
  EXPECT_EQ(delete_text(2), 0);
  EXPECT_EQ(delete_text(2), 4);
}

}  // namespace
