/*
 * Tests for the SEEN-BY and PATH routines working on the shared message held in current_msg(): its
 * text, two SEEN-BY work areas, first_seen_by and last_net. add_to_seenby and find_net work on a
 * section placed in seenby1 and report positions in both areas. split_seenbys rewraps lines,
 * checkpath, checkseenby and seenby_entries only read, and add_to_path and hide_seenbys change
 * text or the work areas. Log output goes to the fake host, whose lines the tests compare.
 * export_like chains the routines in the order an export uses them: check the links, load the
 * section, add entries, rewrap, copy the section back over the text, reload it and extend PATH.
 */
#include "mervask/seenby.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mervask/msgbuf.h"
#include "tests/fidonet/fake_host.h"

namespace {

// Zeroes the whole area before copying, so the section ends with a NUL and no earlier content is
// left behind. The assert keeps room for that NUL.
void set_area(char* area, const std::string& s) {
  ASSERT_LT(s.size(), kSeenbyAreaSize);
  std::memset(area, 0, kSeenbyAreaSize);
  std::memcpy(area, s.data(), s.size());
}

// The result of add_to_seenby, split_seenbys and hide_seenbys is read from seenby1, whichever area
// the input was placed in.
std::string wa1() {
  return std::string(current_msg().seenby1);
}

// Puts text into text and points first_seen_by at its first "SEEN-BY".
void set_message(const std::string& text) {
  clear_msg_buffers();
  ASSERT_LT(text.size(), kMsgBufferSize);
  std::memcpy(current_msg().text, text.data(), text.size());
  // If the text has no "SEEN-BY", first_seen_by is null, which CheckseenbyWithoutFirstSeenby
  // relies on.
  current_msg().first_seen_by = std::strstr(current_msg().text, "SEEN-BY");
}

// A SEEN-BY line "SEEN-BY: net/1 2 3 ... last" (one net, nodes 1..last).
std::string one_net_line(int net, int last) {
  std::string s = "SEEN-BY: ";
  s += std::to_string(net) + "/1";
  for (int n = 2; n <= last; ++n) s += ' ' + std::to_string(n);
  return s;
}

class SeenbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts with an empty log, cleared buffers and last_net at 0. mtotal 7 is the
    // message number that appears as "#7" in log lines.
    fake::reset();
    clear_msg_buffers();
    clear_seenby_work_areas();
    current_msg().last_net = 0;
    mervask::counters.mtotal = 7;
  }
};

// ---- add_to_seenby ---------------------------------------------------------

struct InsertCase {
  const char* name;
  std::string section;
  int16_t net, node;
  int16_t last_net_before;
  std::string expected;
};

class AddToSeenbyTable : public SeenbyTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(AddToSeenbyTable, InsertsAtSortedPlace) {
  const InsertCase& c = GetParam();
  set_area(current_msg().seenby1, c.section);
  current_msg().last_net = c.last_net_before;
  // A successful insert returns 1 and writes nothing to the log.
  EXPECT_EQ(add_to_seenby(current_msg(), c.net, c.node), 1);
  EXPECT_EQ(wa1(), c.expected);
  EXPECT_TRUE(fake::log_lines.empty());
}

// "SEEN-BY: 100/1" is 14 characters, 2 to 9 add 16 and 10 to 25 add 48, giving 78, already past
// column 70.
const std::string kLong = one_net_line(100, 25);  // 78 characters: "... 24 25"

INSTANTIATE_TEST_SUITE_P(
    Cases, AddToSeenbyTable,
    ::testing::Values(
        // The worked example: the net of the entry before (5 of net 250) is elided.
        InsertCase{"elided", "SEEN-BY: 250/1 5 300/2\r\n", 250, 7, 0,
                   "SEEN-BY: 250/1 5 7 300/2\r\n"},
        InsertCase{"appended", "SEEN-BY: 250/1 5 300/2\r\n", 400, 1, 0,
                   "SEEN-BY: 250/1 5 300/2 400/1\r\n"},
        InsertCase{"appended_same_net", "SEEN-BY: 250/1 5 300/2\r\n", 300, 9, 0,
                   "SEEN-BY: 250/1 5 300/2 9\r\n"},
        InsertCase{"cr_only_line", "SEEN-BY: 250/1 5 300/2\r\x01PATH: 250/1\r", 250, 7, 0,
                   "SEEN-BY: 250/1 5 7 300/2\r\x01PATH: 250/1\r"},
        InsertCase{"end_of_text", "SEEN-BY: 250/1", 260, 1, 0, "SEEN-BY: 250/1 260/1"},
        // Nothing stands before the first entry: written in full even though
        // last_net already holds its net.
        InsertCase{"first_in_full", "SEEN-BY: 250/5 300/2\r\n", 250, 1, 250,
                   "SEEN-BY: 250/1 250/5 300/2\r\n"},
        // The entry before the point is the last of the line before.
        InsertCase{"net_from_line_before", "SEEN-BY: 100/1 250/1\r\nSEEN-BY: 250/9\r\n", 250, 5, 0,
                   "SEEN-BY: 100/1 250/1\r\nSEEN-BY: 5 250/9\r\n"},
        InsertCase{"second_line_end", "SEEN-BY: 100/1 2\rSEEN-BY: 300/1\r\x01PATH: 100/1\r", 400, 2,
                   0, "SEEN-BY: 100/1 2\rSEEN-BY: 300/1 400/2\r\x01PATH: 100/1\r"},
        // A one-entry line followed by PATH: the address stays on the SEEN-BY line.
        InsertCase{"one_entry_then_path", "SEEN-BY: 250/1\r\x01PATH: 250/1\r", 300, 1, 0,
                   "SEEN-BY: 250/1 300/1\r\x01PATH: 250/1\r"},
        // Column above 70 at the end of the line: a new line with the entry in full.
        InsertCase{"column_over_70_at_end", kLong + "\r\n", 100, 30, 0,
                   kLong + "\r\nSEEN-BY: 100/30\r\n"},
        // Column above 70 in front of an entry: the rest follows on the new line.
        InsertCase{"column_over_70_in_front", kLong + " 300/1 2\r\n", 200, 1, 0,
                   kLong + " \r\nSEEN-BY: 200/1 300/1 2\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SeenbyTest, ColumnIsCountedFromTheLinesSeenBy) {
  // The point at column 70 is not above 70: the line just grows; at 72 a new
  // line starts. A first line in front shows the count starts at the line's S.
  std::string line = "SEEN-BY: 100/1";
  for (int i = 0; i < 28; ++i) line += " 2";
  ASSERT_EQ(line.size(), 70u);
  set_area(current_msg().seenby1, "SEEN-BY: 1/1\r\n" + line + "\r\n");
  ASSERT_EQ(add_to_seenby(current_msg(), 300, 1), 1);
  EXPECT_EQ(wa1(), "SEEN-BY: 1/1\r\n" + line + " 300/1\r\n");

  line += " 2";
  set_area(current_msg().seenby1, "SEEN-BY: 1/1\r\n" + line + "\r\n");
  ASSERT_EQ(add_to_seenby(current_msg(), 300, 1), 1);
  EXPECT_EQ(wa1(), "SEEN-BY: 1/1\r\n" + line + "\r\nSEEN-BY: 300/1\r\n");
}

// "SEEN-BY: 250/1 5 " is 17 characters, so both pointers mark the place in front of "300/2", at
// the same offset in each area.
TEST_F(SeenbyTest, SetsInsertionPointers) {
  set_area(current_msg().seenby1, "SEEN-BY: 250/1 5 300/2\r\n");
  ASSERT_EQ(add_to_seenby(current_msg(), 250, 7), 1);
  EXPECT_EQ(current_msg().where_to_add1 - current_msg().seenby1, 17);
  EXPECT_EQ(current_msg().where_to_add2 - current_msg().seenby2, 17);
}

// The section was placed in seenby1, but find_net answers pointers into seenby2. line is the start
// of the line holding the entry, and last_net becomes the net of the entry just before it.
TEST_F(SeenbyTest, FindNetAnswersEntryAndLineStart) {
  set_area(current_msg().seenby1, "SEEN-BY: 100/1\r\nSEEN-BY: 250/1 300/2\r\n");
  char* line = nullptr;
  char* at = find_net(current_msg(), 260, 1, &line);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(std::string(at, 5), "300/2");
  EXPECT_EQ(line - current_msg().seenby2, 16);
  EXPECT_EQ(current_msg().last_net, 250);
  // No net is above 400, so the answer is the end of the last line: 16 + 20 = 36, where its CR
  // stands.
  at = find_net(current_msg(), 400, 1, &line);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(*at, '\r');
  EXPECT_EQ(at - current_msg().seenby2, 36);
}

// An entry that is not a number stops the search, so nothing is added, 0 is returned, and the
// section is left as it was.
TEST_F(SeenbyTest, UnreadableEntryIsLoggedAndLeavesSection) {
  const std::string section = "SEEN-BY: 250/1 abc 300/2\r\n";
  set_area(current_msg().seenby1, section);
  EXPECT_EQ(add_to_seenby(current_msg(), 300, 1), 0);
  EXPECT_EQ(wa1(), section);
  ASSERT_EQ(fake::log_lines.size(), 1u);
  EXPECT_EQ(fake::log_lines[0], "Could not find position to add seenby #7");
}

TEST_F(SeenbyTest, SectionThatWouldOutgrowItsAreaIsRefused) {
  // 290 lines "SEEN-BY: 1/1" and a last one "SEEN-BY: 1/1 2 ... 2": 4,092 characters.
  std::string section;
  for (int i = 0; i < 290; ++i) section += "SEEN-BY: 1/1\r\n";
  section += "SEEN-BY: 1/1";
  for (int i = 0; i < 10; ++i) section += " 2";
  ASSERT_EQ(section.size(), 4092u);
  set_area(current_msg().seenby1, section);
  EXPECT_EQ(add_to_seenby(current_msg(), 1, 100), 0);  // " 100" would make 4,096
  EXPECT_EQ(wa1(), section);
  ASSERT_EQ(fake::log_lines.size(), 1u);
  EXPECT_EQ(fake::log_lines[0], "SEEN-BY lines of message #7 too long, 1/100 not added");
  // The refused call changed nothing, so a shorter entry still fits afterwards.
  EXPECT_EQ(add_to_seenby(current_msg(), 1, 99), 1);  // 4,095 fits
  EXPECT_EQ(wa1(), section + " 99");
}

// ---- split_seenbys ---------------------------------------------------------

TEST_F(SeenbyTest, LocalLineIsRewrappedAfter70) {
  // 100/1 .. 100/30 on one CR LF line, then a PATH line.
  set_area(current_msg().seenby1, one_net_line(100, 30) + "\r\n\x01PATH: 100/1\r\n");
  // The PATH line after the SEEN-BY lines is carried over unchanged.
  EXPECT_EQ(split_seenbys(current_msg()), 0);
  // The first line passes 70 with " 23" (72 characters); the next entry starts a
  // new line in full, counted from 11.
  EXPECT_EQ(wa1(),
            "SEEN-BY: 100/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\r\n"
            "SEEN-BY: 100/24 25 26 27 28 29 30\r\n"
            "\x01PATH: 100/1\r\n");
}

// Lines ending in CR LF are joined into one, and the net is written only where it changes.
TEST_F(SeenbyTest, RewrapJoinsShortLinesAndElidesNets) {
  set_area(current_msg().seenby1, "SEEN-BY: 100/1 100/2\r\nSEEN-BY: 100/3 200/1 200/2\r\n");
  split_seenbys(current_msg());
  EXPECT_EQ(wa1(), "SEEN-BY: 100/1 2 3 200/1 2\r\n");
}

TEST_F(SeenbyTest, ContinuationLinesCountFrom11) {
  // Entries of 6 characters: line 1 holds 8 + 11*6 = 74 after eleven entries;
  // a continuation line (from 11) holds ten (71).
  std::string section = "SEEN-BY:";
  for (int net = 101; net <= 130; ++net) section += ' ' + std::to_string(net) + "/1";
  set_area(current_msg().seenby1, section + "\r\n");
  // Each line is cut at the first CR LF, so every line of the result must end with CR LF; the
  // assert fails if one does not.
  split_seenbys(current_msg());
  const std::string out = wa1();
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < out.size();) {
    const std::size_t e = out.find("\r\n", p);
    ASSERT_NE(e, std::string::npos);
    lines.push_back(out.substr(p, e - p));
    p = e + 2;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "SEEN-BY: 101/1 102/1 103/1 104/1 105/1 106/1 107/1 108/1 109/1 110/1 111/1");
  EXPECT_EQ(lines[1], "SEEN-BY: 112/1 113/1 114/1 115/1 116/1 117/1 118/1 119/1 120/1 121/1");
  EXPECT_EQ(lines[2], "SEEN-BY: 122/1 123/1 124/1 125/1 126/1 127/1 128/1 129/1 130/1");
}

// Lines ending only in CR, and a section with an unreadable entry, come back unchanged with
// nothing logged.
TEST_F(SeenbyTest, CrOnlyLinesAreNotRewrapped) {
  const std::vector<std::string> sections = {
      "SEEN-BY: 100/1 2 3\rSEEN-BY: 100/4 5\r\x01PATH: 100/1\r",
      "SEEN-BY: 100/1 100/2\r\x01PATH: 100/1\r",
      "SEEN-BY: 100/1 2 x 4\r\n",  // an unreadable entry
  };
  for (const std::string& s : sections) {
    set_area(current_msg().seenby1, s);
    EXPECT_EQ(split_seenbys(current_msg()), 0);
    EXPECT_EQ(wa1(), s);
  }
  EXPECT_TRUE(fake::log_lines.empty());
}

TEST_F(SeenbyTest, LastLineEndingTheTextIsRewrapped) {
  // The last line has no line end of its own; after rewrapping it ends with CR LF.
  set_area(current_msg().seenby1, "SEEN-BY: 100/1 100/2");
  split_seenbys(current_msg());
  EXPECT_EQ(wa1(), "SEEN-BY: 100/1 2\r\n");
}

TEST_F(SeenbyTest, RewrapKeepsLinesBetweenSeenbyGroups) {
  // A SEEN-BY line after the PATH line: nothing between them is dropped.
  const std::string s = "SEEN-BY: 1/1 1/2\r\n\x01PATH: 1/1\r\nSEEN-BY: 2/2\r\n";
  set_area(current_msg().seenby1, s);
  split_seenbys(current_msg());
  EXPECT_EQ(wa1(), "SEEN-BY: 1/1 2\r\n\x01PATH: 1/1\r\nSEEN-BY: 2/2\r\n");
}

// ---- checkpath / checkseenby -----------------------------------------------

TEST_F(SeenbyTest, CheckpathFindsPathNotSeenby) {
  // checkpath reads only the PATH lines and checkseenby only the SEEN-BY lines. A node written
  // without its net is read with the net of the entry before it.
  set_message("AREA:TEST\rHello\rSEEN-BY: 250/1 5 300/2\r\x01PATH: 250/1 7 300/2\r");
  EXPECT_EQ(checkpath(current_msg(), 250, 7), 1);  // elided in PATH
  EXPECT_EQ(checkpath(current_msg(), 300, 2), 1);
  EXPECT_EQ(checkpath(current_msg(), 250, 5), 0);  // only in SEEN-BY
  EXPECT_EQ(checkseenby(current_msg(), 250, 5), 1);
  EXPECT_EQ(checkseenby(current_msg(), 300, 2), 1);
  EXPECT_EQ(checkseenby(current_msg(), 250, 7), 0);  // only in PATH
}

TEST_F(SeenbyTest, CheckpathCarriesNetAcrossLines) {
  // The second PATH line has only "7"; its net, 250, is carried over from the line before.
  set_message("Hi\rSEEN-BY: 1/1\r\x01PATH: 250/1\r\x01PATH: 7\r");
  EXPECT_EQ(checkpath(current_msg(), 250, 7), 1);
}

TEST_F(SeenbyTest, PathWordInBodyEndsCheckpath) {
  // The first "PATH" found is in the body, and what follows it is not a readable entry, so the
  // search ends with 0 and the real PATH line is never read.
  set_message("Take the PATH north\rSEEN-BY: 250/1\r\x01PATH: 300/2\r");
  EXPECT_EQ(checkpath(current_msg(), 300, 2), 0);
  set_message("The PATH: 300/2 is fine\rSEEN-BY: 250/1\r\x01PATH: 250/1\r");
  EXPECT_EQ(checkpath(current_msg(), 300, 2), 1);  // a readable entry in the body counts too
}

// With no SEEN-BY line, checkseenby answers 0 rather than searching.
TEST_F(SeenbyTest, CheckseenbyWithoutFirstSeenby) {
  set_message("No lines at all\r");
  EXPECT_EQ(current_msg().first_seen_by, nullptr);
  EXPECT_EQ(checkseenby(current_msg(), 1, 1), 0);
}

// For each text, every address is checked so that seen_in on the collected entries gives the same
// answer as checkseenby.
TEST_F(SeenbyTest, EntriesReadOnceAnswerAsCheckseenby) {
  const char* texts[] = {
      "AREA:T\rHi\rSEEN-BY: 250/1 5 300/2\r\nSEEN-BY: 7 301/9\r\x01PATH: 250/1 6\r",
      "Hi\rSEEN-BY: 250/1 x 300/2\r",  // nothing after an unreadable entry counts
      "No lines at all\r",
  };
  const std::pair<int16_t, int16_t> asked[] = {{250, 1}, {250, 5}, {300, 2}, {300, 7},
                                               {301, 9}, {250, 6}, {250, 7}, {1, 1}};
  // One vector for all: each read starts it afresh.
  std::vector<seen_entry> seen;
  for (const char* text : texts) {
    set_message(text);
    seenby_entries(current_msg(), seen);
    for (auto [net, node] : asked) {
      EXPECT_EQ(seen_in(seen, net, node), checkseenby(current_msg(), net, node) == 1)
          << text << " " << net << "/" << node;
    }
  }
  set_message(texts[0]);
  seenby_entries(current_msg(), seen);
  // Text 0 holds 250/1, 250/5, 300/2, 300/7 (net carried to the second line) and 301/9. The PATH
  // entry 250/6 is not counted.
  EXPECT_EQ(seen.size(), 5u);
  set_message(texts[2]);
  seenby_entries(current_msg(), seen);
  EXPECT_TRUE(seen.empty());
}

// ---- add_to_path -----------------------------------------------------------

TEST_F(SeenbyTest, NewPathLineAfterLastSeenby) {
  // The new PATH line goes after the last SEEN-BY line ending in CR LF, and anything after that
  // line is dropped.
  set_message("AREA:T\rHi\rSEEN-BY: 250/1\r\nSEEN-BY: 300/1\r\nJUNK AFTER");
  EXPECT_EQ(add_to_path(current_msg(), 100, 1), 1);
  EXPECT_EQ(std::string(current_msg().text),
            "AREA:T\rHi\rSEEN-BY: 250/1\r\nSEEN-BY: 300/1\r\n\x01PATH: 100/1\r\n");
  EXPECT_TRUE(fake::log_lines.empty());
}

TEST_F(SeenbyTest, MissingLfOnLastSeenby) {
  // When the last SEEN-BY line ends only in CR, an LF is added before the new PATH line and one
  // log line notes it.
  set_message("Hi\rSEEN-BY: 250/1\r");
  EXPECT_EQ(add_to_path(current_msg(), 100, 1), 1);
  EXPECT_EQ(std::string(current_msg().text), "Hi\rSEEN-BY: 250/1\r\n\x01PATH: 100/1\r\n");
  ASSERT_EQ(fake::log_lines.size(), 1u);
  EXPECT_EQ(fake::log_lines[0], "missing LF on last seenby");
}

TEST_F(SeenbyTest, AppendsToShortPathLine) {
  struct Case {
    std::string tail;
    int16_t net, node;
    std::string expected_tail;
  } cases[] = {
      {"\x01PATH: 250/1\r", 250, 9, "\x01PATH: 250/1 9\r"},
      {"\x01PATH: 250/1\r", 300, 1, "\x01PATH: 250/1 300/1\r"},
      {"\x01PATH: 250/1\r\n", 250, 9, "\x01PATH: 250/1 9\r"},
      {"\x01PATH: 200/1 250/1 3\r", 250, 4, "\x01PATH: 200/1 250/1 3 4\r"},
      {"\x01PATH: 250/1", 250, 2, "\x01PATH: 250/1 2\r"},
  };
  for (const Case& c : cases) {
    set_message("Hi\rSEEN-BY: 250/1\r" + c.tail);
    ASSERT_EQ(add_to_path(current_msg(), c.net, c.node), 1);
    EXPECT_EQ(std::string(current_msg().text), "Hi\rSEEN-BY: 250/1\r" + c.expected_tail) << c.tail;
  }
}

TEST_F(SeenbyTest, LongPathLineContinuesOnNewLine) {
  // "\x01PATH: 250/1 2 ... 31": from the P to the CR, 71 characters.
  std::string path = "PATH: 250/1";
  for (int n = 2; n <= 31; ++n) path += ' ' + std::to_string(n);
  ASSERT_GT(path.size(), 70u);
  set_message("Hi\rSEEN-BY: 250/1\r\x01" + path + "\r");
  ASSERT_EQ(add_to_path(current_msg(), 250, 99), 1);
  EXPECT_EQ(std::string(current_msg().text),
            "Hi\rSEEN-BY: 250/1\r\x01" + path + "\r\n\x01PATH:  99\r");
  set_message("Hi\rSEEN-BY: 250/1\r\x01" + path + "\r");
  ASSERT_EQ(add_to_path(current_msg(), 300, 1), 1);
  EXPECT_EQ(std::string(current_msg().text),
            "Hi\rSEEN-BY: 250/1\r\x01" + path + "\r\n\x01PATH:  300/1\r");
}

TEST_F(SeenbyTest, PathThatWouldOverflowTheBufferIsRefused) {
  // The text is kMsgBufferSize - 5 characters, too little room for a new PATH line. Nothing is
  // added, the text stays the same, and one log line names the refused address.
  std::string text(kMsgBufferSize - 20, 'x');
  text += "\rSEEN-BY: 1/1\r\n";  // 33,275 characters
  set_message(text);
  EXPECT_EQ(add_to_path(current_msg(), 100, 1), 0);
  EXPECT_EQ(std::string(current_msg().text), text);
  ASSERT_EQ(fake::log_lines.size(), 1u);
  EXPECT_NE(fake::log_lines[0].find("not added to PATH"), std::string::npos);
}

// ---- hide_seenbys ----------------------------------------------------------

TEST_F(SeenbyTest, HidesEveryLineWithOneControlByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"SEEN-BY: 1/2\rSEEN-BY: 3/4\r\x01PATH: 1/2\r",
       "\x01SEEN-BY: 1/2\r\x01SEEN-BY: 3/4\r\x01PATH: 1/2\r"},
      {"SEEN-BY: 1/2\r\n\x01SEEN-BY: 3/4\r\n\x01PATH: 1/2\r\n",
       "\x01SEEN-BY: 1/2\r\n\x01SEEN-BY: 3/4\r\n\x01PATH: 1/2\r\n"},
      {"\x01SEEN-BY: 1/2\r", "\x01SEEN-BY: 1/2\r"},
      {"", ""},
  };
  for (const Case& c : cases) {
    set_area(current_msg().seenby2, c.in);
    EXPECT_EQ(hide_seenbys(current_msg()), 1);
    EXPECT_EQ(wa1(), c.out);
  }
}

TEST_F(SeenbyTest, HiddenSectionThatWouldOutgrowItsAreaStaysUnhidden) {
  std::string section;
  while (section.size() + 14 + 12 <= kSeenbyAreaSize - 1) section += "SEEN-BY: 1/1\r\n";
  section += "SEEN-BY: 1/1";
  ASSERT_LE(section.size(), kSeenbyAreaSize - 1);
  set_area(current_msg().seenby2, section);
  // When hiding is refused, seenby1 gets the section unhidden, 0 is returned, and one log line is
  // written.
  EXPECT_EQ(hide_seenbys(current_msg()), 0);
  EXPECT_EQ(wa1(), section);
  EXPECT_EQ(fake::log_lines.size(), 1u);
}

TEST_F(SeenbyTest, LoadSectionChecksItsLength) {
  // kSeenbyAreaSize - 1 characters fill the area with its NUL. One more is refused, which leaves
  // the area empty and logs once.
  std::string text(kSeenbyAreaSize - 1, 'a');
  EXPECT_EQ(load_seenby_section(current_msg().seenby1, text.c_str()), 1);
  EXPECT_EQ(wa1(), text);
  text += 'b';
  EXPECT_EQ(load_seenby_section(current_msg().seenby1, text.c_str()), 0);
  EXPECT_EQ(wa1(), "");
  EXPECT_EQ(fake::log_lines.size(), 1u);
}

// ---- The export's sequence over both kinds of message ----------------------

// What the export step does with the routines: links, own address, rewrap, PATH.
std::string export_like(const std::string& text, std::initializer_list<std::pair<int, int>> links,
                        int16_t own_net, int16_t own_node) {
  // A message without SEEN-BY lines first gets a line holding only the own address.
  set_message(text);
  if (current_msg().first_seen_by == nullptr) {
    std::string with =
        text + "SEEN-BY: " + std::to_string(own_net) + "/" + std::to_string(own_node) + "\r\n";
    set_message(with);
  }
  std::vector<std::pair<int, int>> targets;
  // Links are checked against the message text before the section is loaded, so an address already
  // in SEEN-BY is not added again.
  for (auto [n, m] : links) {
    if (!checkseenby(current_msg(), static_cast<int16_t>(n), static_cast<int16_t>(m)))
      targets.push_back({n, m});
  }
  load_seenby_section(current_msg().seenby1, current_msg().first_seen_by);
  for (auto [n, m] : targets)
    add_to_seenby(current_msg(), static_cast<int16_t>(n), static_cast<int16_t>(m));
  if (!checkseenby(current_msg(), own_net, own_node))
    add_to_seenby(current_msg(), own_net, own_node);
  split_seenbys(current_msg());
  // The rebuilt section, PATH lines included, is copied over the text from the first SEEN-BY on.
  // The section is then reloaded from there so that add_to_path works on the new text.
  std::strcpy(current_msg().first_seen_by, current_msg().seenby1);
  load_seenby_section(current_msg().seenby1, current_msg().first_seen_by);
  add_to_path(current_msg(), own_net, own_node);
  return current_msg().text;
}

TEST_F(SeenbyTest, ExportOfLocalMessage) {
  // 100/1 is the line added for a message with none. The links 100/3, 200/1 and 100/2 are then put
  // in sorted order and the net is left out where it repeats.
  EXPECT_EQ(export_like("Hello\r\n", {{100, 3}, {200, 1}, {100, 2}}, 100, 1),
            "Hello\r\nSEEN-BY: 100/1 2 3 200/1\r\n\x01PATH: 100/1\r\n");
}

TEST_F(SeenbyTest, ExportOfTossedMessage) {
  // 250/5 is already seen, so only 250/7, 400/1 and the own 100/1 are added. The lines end only in
  // CR, so they are not rewrapped, and PATH gets 100/1 appended.
  EXPECT_EQ(export_like("AREA:T\rHi\rSEEN-BY: 250/1 5 300/2\r\x01PATH: 250/1\r",
                        {{250, 5}, {250, 7}, {400, 1}}, 100, 1),
            "AREA:T\rHi\rSEEN-BY: 100/1 250/1 5 7 300/2 400/1\r\x01PATH: 250/1 100/1\r");
}

}  // namespace
