// End to end: `cvtool post` writes local messages the way the BBS does.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/scan/scan_helpers.h"

namespace scantest {
namespace {

// Reads four bytes at the offset as a little-endian 32-bit value; for example, bytes 03 00 00 00
// give 3. at() throws if fewer than four bytes remain.
uint32_t u32_at(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes.at(at + i));
  return v;
}

class PostTest : public ::testing::Test {
 protected:
  // Same lookup as elsewhere: the first header with that number, or an empty Record.
  Record header_of(const std::string& number) const {
    for (const Record& h : sys.headers()) {
      if (h.at("msg_number") == number) return h;
    }
    return {};
  }
  System sys;
};

TEST_F(PostTest, NumbersComeFromMsginfoAndTheAreaCountsThem) {
  // Numbers come from one counter shared by all areas: TEST gets 1 and 3, and PASS gets 2 between
  // them.
  EXPECT_EQ(post_ok(sys, "TEST", "one\n"), "1");
  EXPECT_EQ(post_ok(sys, "PASS", "two\n"), "2");
  EXPECT_EQ(post_ok(sys, "TEST", "three\n"), "3");
  std::string info = sys.read_file("MSGINFO.CV");
  // MSGINFO.CV must be exactly three 32-bit values; after these posts they read 3, 1 and 3.
  ASSERT_EQ(info.size(), 12u);
  EXPECT_EQ(u32_at(info, 0), 3u);
  EXPECT_EQ(u32_at(info, 4), 1u);
  EXPECT_EQ(u32_at(info, 8), 3u);
  Record test = sys.area("TEST");
  EXPECT_EQ(test.at("first_msg"), "1");
  EXPECT_EQ(test.at("last_msg"), "3");
  // TEST spans 1 to 3 but counts 2, because message 2 lives in PASS. The mark stays 0 until a scan
  // moves it.
  EXPECT_EQ(test.at("msg_count"), "2");
  EXPECT_EQ(test.at("high_water"), "0");
  EXPECT_EQ(sys.area("PASS").at("msg_count"), "1");
  EXPECT_EQ(header_of("2").at("area_number"), "4");
}

TEST_F(PostTest, HeaderFieldsAndLineEndsAreTheBbsOnes) {
  // The text mixes LF, a lone CR, CRLF and a last line with no end. Each is stored as CRLF,
  // including one added at the end.
  std::string n = post_ok(sys, "TEST", "unix\nmac\rdos\r\nlast without end",
                          "--to 'Jane Doe' --from 'Joe Local' --subject 'About it' "
                          "--date '2024-02-29 23:05:09' --attr 1 --netmail");
  Record h = header_of(n);
  ASSERT_FALSE(h.empty());
  // The recipient is stored upper-cased, while the sender is kept exactly as given.
  EXPECT_EQ(h.at("to_user"), "JANE DOE");
  EXPECT_EQ(h.at("from_user"), "Joe Local");
  EXPECT_EQ(h.at("subject"), "About it");
  EXPECT_EQ(h.at("msg_year"), "2024");
  EXPECT_EQ(h.at("msg_month"), "2");
  EXPECT_EQ(h.at("msg_day"), "29");
  EXPECT_EQ(h.at("msg_hour"), "23");
  // Date parts are stored as plain numbers: "05" and "09" read back as 5 and 9.
  EXPECT_EQ(h.at("msg_minute"), "5");
  EXPECT_EQ(h.at("msg_second"), "9");
  // --attr 1 plus the netmail bit 2 gives 3.
  EXPECT_EQ(h.at("msg_attr"), "3");
  EXPECT_EQ(h.at("msg_attr2"), "0");
  EXPECT_EQ(h.at("text_records"), "1");
  EXPECT_NE(h.at("toss_time"), "0");
  EXPECT_EQ(sys.text_of(n), "unix\r\nmac\r\ndos\r\nlast without end\r\n");
}

TEST_F(PostTest, TextFromStandardInputAndTheDateOfNow) {
  RunResult r =
      tosstest::run("printf 'from stdin\\n' | " CORVANE_BIN_DIR
                    "/cvtool post --raw --area TEST --from Me --to You --subject '' --base " +
                    dos::shell_quote(sys.dir()));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "message 1 posted in area 3 (TEST)\n");
  // Only year and month of the stored date are compared with the local time taken just after the
  // post.
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  Record h = header_of("1");
  EXPECT_EQ(h.at("msg_year"), std::to_string(tm.tm_year + 1900));
  EXPECT_EQ(h.at("msg_month"), std::to_string(tm.tm_mon + 1));
  EXPECT_EQ(h.at("subject"), "");
  EXPECT_EQ(sys.text_of("1"), "from stdin\r\n");
}

TEST_F(PostTest, TheLocalAreaIsReachedByItsNumber) {
  // A number given as the area is taken as the area number, which reaches the local area.
  EXPECT_EQ(post_ok(sys, "1", "local\n"), "1");
  EXPECT_EQ(header_of("1").at("area_number"), "1");
}

TEST_F(PostTest, BadRequestsStoreNothing) {
  struct Case {
    std::string area, text, extra, message;
  };
  const std::vector<Case> cases = {
      {"NOPE", "x\n", "", "no area with tag NOPE"},
      {"TEST", "x\n", "--date '2026-02-29 10:00:00'", "is not a date"},
      {"TEST", "x\n", "--date '1979-12-31 10:00:00'", "is not a date"},
      {"TEST", "x\n", "--date 'tomorrow'", "is not a date"},
      {"TEST", "x\n", "--to " + std::string(35, 'T'), "longer than 34 characters"},
      {"TEST", "x\n", "--subject " + std::string(72, 's'), "longer than 71 characters"},
      {"TEST", "x\n", "--attr 256", "is not a number 0..255"},
      {"TEST", std::string("a\0b\n", 4), "", "holds a NUL byte"},
      {"TEST", std::string(33276, 'x') + "\n", "", "at most 33277"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = post(sys, c.area, c.text, c.extra);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, c.message)) << r.output;
  }
  RunResult r = sys.cvtool("post --area TEST --to A --subject S");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.output, "--from is missing")) << r.output;
  // None of the refused requests may leave a header behind or change the area's count.
  EXPECT_TRUE(sys.headers().empty());
  EXPECT_EQ(sys.area("TEST").at("msg_count"), "0");
  // The longest text that fits is taken.
  EXPECT_EQ(post_ok(sys, "TEST", std::string(33275, 'x') + "\n"), "1");
  // The longest text that fits fills 10 text records.
  EXPECT_EQ(header_of("1").at("text_records"), "10");
}

// The text of the MSGID line of a stored text ("" when it has none).
std::string msgid_of(const std::string& text) {
  // Answers the MSGID value only when the text starts with that line, reading up to its first CR.
  const std::string lead = "\x01MSGID: ";
  if (text.rfind(lead, 0) != 0) return "";
  return text.substr(lead.size(), text.find('\r') - lead.size());
}

std::string tear_line() {
  // The tear line is "--- " followed by the first line of cvtool's version output.
  std::string v = tosstest::run(CORVANE_BIN_DIR "/cvtool --version").output;
  return "--- " + v.substr(0, v.find('\n'));
}

TEST_F(PostTest, EchomailGetsAMsgidATearAndAnOriginLine) {
  sys.write_config();  // NODE 2:250/10
  const std::string tear = tear_line();
  std::string n1 = post_ok(sys, "TEST", "Hello\n", "--origin 'The Test BBS'");
  std::string n2 = post_ok(sys, "TEST", "Again\n", "--origin 'The Test BBS'");
  std::string t1 = sys.text_of(n1), t2 = sys.text_of(n2);
  std::string id1 = msgid_of(t1), id2 = msgid_of(t2);
  // An ID is the address, a space and 8 hex digits, as in the sample string's length.
  ASSERT_EQ(id1.size(), std::string("2:250/10 01234567").size()) << t1;
  EXPECT_EQ(t1, "\x01MSGID: " + id1 + "\r\nHello\r\n" + tear +
                    "\r\n * Origin: The Test BBS (2:250/10)\r\n");
  EXPECT_EQ(t2, "\x01MSGID: " + id2 + "\r\nAgain\r\n" + tear +
                    "\r\n * Origin: The Test BBS (2:250/10)\r\n");
  EXPECT_EQ(id1.rfind("2:250/10 ", 0), 0u);
  // The serial starts after "2:250/10 " (9 characters); two posts in a row must get serials that
  // differ by exactly 1.
  const unsigned long s1 = std::stoul(id1.substr(9), nullptr, 16);
  const unsigned long s2 = std::stoul(id2.substr(9), nullptr, 16);
  EXPECT_EQ(s2, s1 + 1);
  // The counter lives in the message base; a lost or damaged one starts again
  // from the time, above every serial handed out so far.
  EXPECT_EQ(sys.read_file("MSGID.SEQ"), id2.substr(9) + "\n");
  sys.write_file("MSGID.SEQ", "junk");
  // --address replaces the own address in both the MSGID and the origin. The prefix "3:100/7 " is
  // 8 characters, hence substr(8).
  std::string n3 = post_ok(sys, "TEST", "Third\n", "--origin X --address 3:100/7");
  std::string id3 = msgid_of(sys.text_of(n3));
  EXPECT_EQ(id3.rfind("3:100/7 ", 0), 0u) << id3;
  // After the damaged counter file, the new serial must be no lower than the current time minus a
  // minute.
  EXPECT_GE(std::stoul(id3.substr(8), nullptr, 16),
            static_cast<unsigned long>(std::time(nullptr)) - 60);
  EXPECT_NE(sys.text_of(n3).find(" * Origin: X (3:100/7)\r\n"), std::string::npos);
}

TEST_F(PostTest, RawNetmailAndLocalTextsAreStoredAsGiven) {
  sys.write_config();
  const struct {
    std::string area, extra;
  } cases[] = {
      {"TEST", "--raw --origin X"},
      {"TEST", "--netmail --origin X"},
      {"1", "--origin X"},  // the local area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    std::string n = post_ok(sys, c.area, "as given\n", c.extra);
    // Raw, netmail and local-area posts get no MSGID, tear or origin line, and never create the
    // serial file.
    EXPECT_EQ(sys.text_of(n), "as given\r\n");
  }
  EXPECT_FALSE(sys.exists("MSGID.SEQ"));
}

TEST_F(PostTest, ALongOriginIsCutToTheLineLimit) {
  sys.write_config();
  // A 90-character origin is cut so the whole origin line is 79 characters, and its " (2:250/10)"
  // ending is kept whole.
  std::string n = post_ok(sys, "TEST", "x\n", "--origin " + std::string(90, 'o'));
  std::string t = sys.text_of(n);
  std::size_t at = t.find(" * Origin: ");
  ASSERT_NE(at, std::string::npos) << t;
  std::string line = t.substr(at, t.find('\r', at) - at);
  EXPECT_EQ(line.size(), 79u) << line;
  EXPECT_EQ(line.substr(line.size() - 11), " (2:250/10)");
}

TEST_F(PostTest, EchomailWithoutAnOwnAddressIsRefused) {
  // No MERVASK.CFG in the directory cvtool runs in.
  const struct {
    std::string extra, message;
  } cases[] = {
      {"--origin X", "the own address is unknown"},
      {"--origin X --address 2:250", "is not an address Z:N/N"},
      {"--origin X --address 0:1/1", "is not an address Z:N/N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    // Without a config, echomail needs --address, and that address must be a full zone:net/node.
    RunResult r = post(sys, "TEST", "x\n", c.extra);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, c.message)) << r.output;
  }
  EXPECT_TRUE(sys.headers().empty());
}

}  // namespace
}  // namespace scantest
