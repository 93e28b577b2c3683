/*
 * Unit tests for reading FILES.BBS lists: parse_list_line splits a line into file name and
 * description, and list_description trims that description for storage. split_dos_name cuts a name
 * into DOS name and extension. read_list_line reads one line from a FILE*, and the date and time
 * texts are built from a time_t.
 */
#include "kelvo/files_bbs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

TEST(ParseListLine, NameAndDescription) {
  auto e = parse_list_line("GAME.ZIP   A fine game");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "GAME.ZIP");
  // The first blank ends the name and is dropped; the two blanks after it stay in the description
  // until list_description strips them.
  EXPECT_EQ(e->description, "  A fine game");
  EXPECT_EQ(list_description(e->description), "A fine game");

  auto alone = parse_list_line("GAME.ZIP");
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->name, "GAME.ZIP");
  EXPECT_EQ(list_description(alone->description), "");
}

TEST(ParseListLine, LinesWithoutAFile) {
  // None of these gives an entry: an empty line, a line that starts with a blank, names holding a
  // slash or backslash, and "." or "..".
  for (const char* line : {"", "-----------", " continued description", "  | more",
                           "../SECRET.TXT x", "SUB\\FILE.ZIP y", "a/b z", ". dot", ".. up"}) {
    EXPECT_FALSE(parse_list_line(line)) << line;
  }
}

TEST(ParseListLine, TabIsPartOfTheName) {
  // Only a blank ends the name.
  auto e = parse_list_line("A.ZIP\tdesc");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "A.ZIP\tdesc");
}

TEST(ListDescription, FirstEightyThenLeadingBlanks) {
  std::string desc = "    " + std::string(100, 'd');
  // Four blanks and 100 'd's: the first 80 characters are four blanks and 76 'd's, and dropping
  // the leading blanks leaves 76 'd's.
  EXPECT_EQ(list_description(desc), std::string(76, 'd'));
  // A tab counts as a leading blank, but blanks at the end are kept.
  EXPECT_EQ(list_description("\t  x  "), "x  ");
}

// The name ends at the first dot and the extension is at most three characters after it, so
// A.TAR.GZ gives "A" and "TAR" and PAGE.HTML gives "HTM"; case is kept.
TEST(SplitDosName, ExtensionRule) {
  struct Case {
    const char* file;
    const char* name;
    const char* ext;
  } cases[] = {
      {"GAME.ZIP", "GAME", "ZIP"},
      {"PAGE.HTML", "PAGE", "HTM"},
      {"README", "README", ""},
      {"A.TAR.GZ", "A", "TAR"},
      {"X.", "X", ""},
      {"LONG.AB.C", "LONG", "AB"},
      {"low.txt", "low", "txt"},
  };
  for (const auto& c : cases) {
    std::string name, ext;
    split_dos_name(c.file, name, ext);
    EXPECT_EQ(name, c.name) << c.file;
    EXPECT_EQ(ext, c.ext) << c.file;
  }
}

std::vector<std::string> read_all_lines(const std::string& text) {
  // The temporary file is closed by fclose through the deleter. The rewind puts reading back at
  // the start after the write.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
  std::fwrite(text.data(), 1, text.size(), f.get());
  std::rewind(f.get());
  std::vector<std::string> lines;
  std::string line;
  while (read_list_line(f.get(), line)) lines.push_back(line);
  return lines;
}

TEST(ReadListLine, LineEnds) {
  // CRLF and LF both end a line and neither is kept; a last line without an end is still returned.
  EXPECT_EQ(read_all_lines("A.ZIP x\r\nB.ZIP y\nC.ZIP"),
            (std::vector<std::string>{"A.ZIP x", "B.ZIP y", "C.ZIP"}));
  EXPECT_EQ(read_all_lines(""), std::vector<std::string>{});
  // Two newlines give two empty lines, not three: a final line end does not begin another line.
  EXPECT_EQ(read_all_lines("\n\n"), (std::vector<std::string>{"", ""}));
}

TEST(ReadListLine, LongLineIsSeveralLines) {
  // With 254 characters before REST.ZIP, the first line returned holds exactly those 254 and the
  // rest of the text comes back as the next line.
  std::string longline = std::string(254, 'a') + "REST.ZIP z\n";
  auto lines = read_all_lines(longline);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(254, 'a'));
  EXPECT_EQ(lines[1], "REST.ZIP z");
}

TEST(DosDateTime, EvenSecondsAndMonthFirst) {
  std::tm tm{};
  tm.tm_year = 1992 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 7;
  tm.tm_hour = 14;
  tm.tm_min = 22;
  tm.tm_sec = 33;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  EXPECT_EQ(dos_date_text(t), "01-07-1992");
  // Seconds are rounded down to even: 33 gives 32, 32 stays 32 and 0 stays 0. The date reads
  // month, day, year.
  EXPECT_EQ(dos_time_text(t), "14:22:32");
  EXPECT_EQ(dos_time_text(t - 1), "14:22:32");
  EXPECT_EQ(dos_time_text(t - 33), "14:22:00");
}

}  // namespace
