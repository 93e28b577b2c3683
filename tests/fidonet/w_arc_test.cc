/*
 * Tests the archive helpers of mervask/w_arc.h. mailfile and todays_mailfile accept names made of
 * eight hex digits, a point, a two-letter day code and one more character. ark and test_arj tell
 * an archive's type from its first bytes. mkcmd fills $ARCNAME and $FILENAME in an archiver
 * command template with shell-quoted values. Files are written into a TempDir. Screen and log
 * output are read back through the fake host, which each test resets before it looks.
 */
#include "mervask/w_arc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/fidonet/fake_host.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The day codes in the order the tests index them with dos::now().weekday, so weekday 0 gives SU.
const char* const kDays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

using support::TempDir;

// Writes name in dir with bytes; the full path.
std::string put(const TempDir& dir, const std::string& name, const std::string& bytes) {
  support::write_file(dir.file(name), bytes);
  return dir.file(name);
}

// ---- mailfile --------------------------------------------------------------

struct NameCase {
  const char* name;
  int expected;
};

// A DOS or Unix directory part before the name is accepted. The extension must be a day code plus
// exactly one more character, so .TU, an empty extension and .MO12 all fail.
TEST(MailfileTest, NameTable) {
  const NameCase cases[] = {
      {"0000FFF0.MO1", 1},
      {"00A3012C.SA9", 1},
      {"ABCDEFGH.TU1", 1},  // reads ABCD and EF
      {"0000fff0.we0", 1},  // day codes compared without case
      {"C:\\MAIL\\0000FFF0.FR1", 1},
      {"/var/spool/in.bound/0000FFF0.TH2", 1},
      {"0000FFF0;rm -rf ~.MO1", 1},  // passes: the hex test reads 0000 and FFF0
      {"ABCD.TU1", 0},               // one number only
      {"0000FFF0.TU", 0},            // "T" is no day code
      {"README.TXT", 0},
      {"0000FFF0.PKT", 0},
      {"0000FFF0", 0},
      {"0000FFF0.", 0},
      {"0000FFF0.MO12", 0},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(mailfile(c.name, 0), c.expected) << c.name;
  }
}

TEST(MailfileTest, TodayFollowsTheDayCode) {
  // Today comes from the running clock. other is three days on, modulo 7, so it never equals
  // today: weekday 5 gives FR and other gives (5 + 3) % 7 = 1, MO.
  const int today = dos::now().weekday;
  const std::string code = kDays[today];
  const std::string other = kDays[(today + 3) % 7];

  bool is_today = false;
  EXPECT_EQ(mailfile(("0000FFF0." + code + "1").c_str(), 0, &is_today), 1);
  EXPECT_TRUE(is_today);
  EXPECT_TRUE(todays_mailfile(("0000FFF0." + code + "1").c_str()));
  // Told even though the hex test then fails.
  EXPECT_EQ(mailfile(("ABCD." + code + "1").c_str(), 0, &is_today), 0);
  EXPECT_TRUE(is_today);
  EXPECT_FALSE(todays_mailfile(("ABCD." + code + "1").c_str()));
  EXPECT_EQ(mailfile(("0000FFF0." + other + "1").c_str(), 0, &is_today), 1);
  EXPECT_FALSE(is_today);
  EXPECT_FALSE(todays_mailfile(("0000FFF0." + other + "1").c_str()));
  // Preset to true, so the check proves mailfile clears it instead of leaving it as it was.
  is_today = true;
  EXPECT_EQ(mailfile(("ABCD." + other + "1").c_str(), 0, &is_today), 0);
  EXPECT_FALSE(is_today);
  is_today = true;
  EXPECT_EQ(mailfile("README.TXT", 0, &is_today), 0);
  EXPECT_FALSE(is_today);
}

// With the show flag set to 1, a match writes one line in colour 15 that quotes the name as given,
// path included. A zero flag, or a name that does not match, writes nothing, so the count stays at
// one.
TEST(MailfileTest, ShowFlagWritesFoundMail) {
  fake::reset();
  EXPECT_EQ(mailfile("IN/0000FFF0.MO1", 1), 1);
  ASSERT_EQ(fake::screen_lines.size(), 1u);
  EXPECT_EQ(fake::screen_lines[0].colour, 15);
  EXPECT_EQ(fake::screen_lines[0].text, "Found Mail: 'IN/0000FFF0.MO1' ");
  EXPECT_EQ(mailfile("0000FFF0.MO1", 0), 1);
  EXPECT_EQ(mailfile("README.TXT", 1), 0);
  EXPECT_EQ(fake::screen_lines.size(), 1u);
}

// ---- ark / test_arj --------------------------------------------------------

std::string bytes(std::initializer_list<int> b, std::size_t pad_to = 10) {
  // Pads with zero bytes up to pad_to, so that short signatures still make files long enough: a
  // nine-byte file is refused as too short.
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  while (s.size() < pad_to) s += '\0';
  return s;
}

struct ArkCase {
  const char* name;
  std::string content;
  const char* type;
};

TEST(ArkTest, TypeByFirstBytes) {
  // The signature appears twice. The first is at offset 0 with header size 0, which the
  // arj_size_0_only case shows is not taken. The second is at offset 5. ARJ is expected, so the
  // scan goes on past a refused match.
  const std::string arj_late = bytes({0x60, 0xEA, 0x00, 0x00, 'x', 0x60, 0xEA, 0x22, 0x00}, 40);
  const ArkCase cases[] = {
      {"PK", "PK\x03\x04" + std::string(20, '\0'), "ZIP"},
      {"pk", "pk" + std::string(20, 'x'), "ZIP"},
      {"arc08", bytes({0x1A, 0x08}), "ARC"},
      {"arc0a", bytes({0x1A, 0x0A}), "ARC"},
      {"arc90", bytes({0x1A, 0x90}), "ARC"},  // signed: -112
      {"pak0b", bytes({0x1A, 0x0B}), "PAK"},
      {"exe", "MZ" + std::string(20, '\0'), "EXE"},
      {"zoo", "ZOO 2.10 Archive." + std::string(20, '\0'), "ZOO"},
      {"lh5", bytes({0x27, 0x00, '-', 'l', 'h', '5', '-'}), "LZH"},
      {"lh5_first_P", bytes({'P', 0x00, '-', 'l', 'h', '5', '-'}), "ZIP"},
      {"lh5_first_Z", bytes({'Z', 0x00, '-', 'l', 'h', '5', '-'}), "ZOO"},
      {"arj_after_size_0", arj_late, "ARJ"},
      {"arj_size_0_only", bytes({0x60, 0xEA, 0x00, 0x00}, 40), ""},
      {"arj_size_2600", bytes({0x60, 0xEA, 0x28, 0x0A}, 40), "ARJ"},
      {"arj_size_2601", bytes({0x60, 0xEA, 0x29, 0x0A}, 40), ""},
      {"arj_size_negative", bytes({0x60, 0xEA, 0xFF, 0xFF}, 40), ""},
      {"text", "Hello, world, this is text", ""},
  };
  TempDir dir;
  for (const ArkCase& c : cases) {
    fake::reset();
    // Starts as "old" to prove that ark overwrites it, with "" when the type is unknown.
    std::string type = "old";
    const std::string path = put(dir, c.name, c.content);
    EXPECT_EQ(ark(path.c_str(), type), 0) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // An unknown type logs exactly one line, giving the first byte in hex and as a character. A
    // known type logs nothing.
    if (std::string(c.type).empty()) {
      ASSERT_EQ(fake::log_lines.size(), 1u) << c.name;
      char expected[64];
      std::snprintf(expected, sizeof expected, "Archive type Unknown %X %c",
                    static_cast<unsigned char>(c.content[0]), c.content[0]);
      EXPECT_EQ(fake::log_lines[0], expected);
    } else {
      EXPECT_TRUE(fake::log_lines.empty()) << c.name;
    }
  }
}

// A file that is too short, or missing, makes ark return 1 and empty the type. It writes two
// console lines, the file name and then the error, and nothing to the log.
TEST(ArkTest, ShortOrMissingFileAnswersOne) {
  TempDir dir;
  std::vector<std::string> console;
  set_arc_console([&](std::string_view s) { console.emplace_back(s); });
  fake::reset();
  std::string type = "old";
  const std::string nine = put(dir, "nine.mo1", "PK\x03\x04\x05\x06\x07\x08\x09");
  EXPECT_EQ(ark(nine.c_str(), type), 1);
  EXPECT_EQ(type, "");
  ASSERT_EQ(console.size(), 2u);
  EXPECT_EQ(console[0], "File: " + nine);
  EXPECT_EQ(console[1], " Read error: file too short\n");

  console.clear();
  EXPECT_EQ(ark(dir.file("missing").c_str(), type), 1);
  EXPECT_EQ(type, "");
  ASSERT_EQ(console.size(), 2u);
  EXPECT_EQ(console[1], " Open error: No such file or directory\n");
  EXPECT_TRUE(fake::log_lines.empty());  // never in the log
  // Unhooks the capture before console goes out of scope, since the lambda holds a reference to
  // it.
  set_arc_console(nullptr);
}

// Only the first 25000 bytes are searched. A signature at offset 24990 is found, and one at offset
// 25000 is not. A signature cut short by the end of the file, or a missing file, gives 0.
TEST(ArkTest, ArjScanStopsAt25000) {
  TempDir dir;
  std::string before(24990, 'x');
  const std::string in_range = put(dir, "in", before + bytes({0x60, 0xEA, 0x22, 0x00}, 20));
  EXPECT_EQ(test_arj(in_range.c_str()), 1);
  const std::string late =
      put(dir, "late", std::string(25000, 'x') + bytes({0x60, 0xEA, 0x22, 0x00}, 20));
  EXPECT_EQ(test_arj(late.c_str()), 0);
  const std::string cut = put(dir, "cut", std::string(10, 'x') + "\x60\xEA\x22");
  EXPECT_EQ(test_arj(cut.c_str()), 0);
  EXPECT_EQ(test_arj(dir.file("missing").c_str()), 0);
}

// ---- mkcmd -----------------------------------------------------------------

struct CmdCase {
  const char* tmpl;
  const char* arcname;
  const char* filename;
  const char* expected;
};

TEST(MkcmdTest, Templates) {
  // Each placeholder is replaced at its first occurrence only, so a second $ARCNAME stays literal.
  // An empty filename replaces $FILENAME with nothing, not with ''. Values are wrapped in single
  // quotes, with an inner quote written as '\''. A substituted value is not scanned again, so
  // a$FILENAMEb survives.
  const CmdCase cases[] = {
      {"pkunzip -h", "/in/0000FFF0.MO1", "", "pkunzip -h"},
      {"pkunzip -o $ARCNAME", "C:\\MAIL\\0000FFF0.MO1", "", "pkunzip -o 'C:\\MAIL\\0000FFF0.MO1'"},
      {"zip -j $ARCNAME $ARCNAME", "/out/a.mo1", "", "zip -j '/out/a.mo1' $ARCNAME"},
      {"unzip -o $ARCNAME $FILENAME", "/in/a.mo1", "", "unzip -o '/in/a.mo1' "},
      {"zip -j $ARCNAME $FILENAME", "/out/a.mo1", "/out/x.pkt", "zip -j '/out/a.mo1' '/out/x.pkt'"},
      {"add $FILENAME to $ARCNAME", "a", "b", "add 'b' to 'a'"},
      {"zip $ARCNAME", "it's", "", "zip 'it'\\''s'"},
      {"x $ARCNAME $FILENAME", "a$FILENAMEb", "c", "x 'a$FILENAMEb' 'c'"},
  };
  for (const CmdCase& c : cases) {
    EXPECT_STREQ(mkcmd(c.tmpl, c.arcname, c.filename), c.expected) << c.tmpl;
  }
}

// The name passes mailfile yet holds a semicolon and spaces, and the filename holds $( ) and
// backticks. printf writes each argument on its own bracketed line. So exactly two lines and no
// marker file show that each value arrived as one argument, with nothing run.
TEST(MkcmdTest, HostileNameReachesArchiverAsOneArgument) {
  const char* name = "0000FFF0;rm -rf ~.MO1";
  ASSERT_EQ(mailfile(name, 0), 1);
  TempDir dir;
  const std::string out = dir.file("args");
  const std::string tmpl = "printf '[%s]\\n' $ARCNAME $FILENAME > " + out;
  const std::string cmd = mkcmd(tmpl.c_str(), name, "$(touch pwned)`id`");
  // Runs inside dir, so a file made by a stray command substitution would appear where the last
  // check looks.
  ASSERT_EQ(std::system(("cd " + dos::shell_quote(dir.file("")) + " && " + cmd).c_str()), 0);
  std::ifstream in(out);
  std::string line1, line2, line3;
  std::getline(in, line1);
  std::getline(in, line2);
  EXPECT_EQ(line1, "[0000FFF0;rm -rf ~.MO1]");
  EXPECT_EQ(line2, "[$(touch pwned)`id`]");
  EXPECT_FALSE(std::getline(in, line3));
  EXPECT_FALSE(fs::exists(dir.file("pwned")));
}

TEST(PlainNameTest, OnlyLettersDigitsPointUnderscoreAndDash) {
  for (const char* good : {"0000FFF0.MO1", "a_b-c.su0", "Z9"}) {
    EXPECT_TRUE(is_plain_file_name(good)) << good;
  }
  // The empty name, blanks, quotes, backticks, semicolons, slashes and a byte above 127 are each
  // refused.
  for (const char* bad : {"", "00000001$(touch PWNED).su0", "a b.mo1", "a\"b.mo1", "a'b.mo1",
                          "a`b`.mo1", "a;b.mo1", "a/b.mo1", "caf\xe9.mo1"}) {
    EXPECT_FALSE(is_plain_file_name(bad)) << bad;
  }
}

TEST(MkcmdTest, TooLongIsRefusedNotCut) {
  // "zip -j " (7) plus the 250 a's quoted (252) plus " 'b'" (4) makes 263 characters. That is over
  // 255, so the result is empty and one log line quotes the template.
  fake::reset();
  const std::string arc(250, 'a');
  EXPECT_STREQ(mkcmd("zip -j $ARCNAME $FILENAME", arc.c_str(), "b"), "");
  ASSERT_EQ(fake::log_lines.size(), 1u);
  EXPECT_EQ(fake::log_lines[0],
            "Command longer than 255 characters, not run: zip -j $ARCNAME $FILENAME");
}

TEST(MkcmdTest, ExactLimitFits) {
  const std::string arc(255 - 7 - 2, 'a');  // "zip -j " + quoted value = 255
  const std::string got = mkcmd("zip -j $ARCNAME", arc.c_str(), "");
  EXPECT_EQ(got.size(), 255u);
  // One more character makes 256, and the command is refused.
  const std::string more(arc.size() + 1, 'a');
  EXPECT_STREQ(mkcmd("zip -j $ARCNAME", more.c_str(), ""), "");
}

}  // namespace
