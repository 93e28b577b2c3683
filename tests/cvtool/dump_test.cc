// cvtool dump of every kind of data file, of damaged files and of message texts.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "bfiles/areas.h"
#include "bfiles/btrfile.h"
#include "bfiles/databases.h"
#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "bfiles/lang.h"
#include "bfiles/lastread.h"
#include "bfiles/text.h"
#include "bfiles/turcbtrv.h"
#include "gtest/gtest.h"
#include "bfiles/users_rec.h"
#include "platform/recman/recman.h"
#include "tests/cvtool/run.h"

namespace {

// The raw in-memory bytes of a record. Used to write data files directly, without going through
// the database layer.
template <typename T>
std::string bytes_of(const T& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Runs dump with args and expects exit 0. The error text is shown only when that fails, and stdout
// is returned unchanged.
std::string dump_line(const TempDir& t, std::vector<std::string> args) {
  args.insert(args.begin(), "dump");
  run_result r = cvtool(t.dir(), args);
  EXPECT_EQ(r.rc, 0) << r.err;
  return r.out;
}

// Builds the files file and a one-record filebase through the database layer, then checks their
// dump lines. The filebase line covers JSON escaping of quotes and control bytes, and the high
// byte appearing as the two-byte sequence expected in the output.
TEST(CvtoolDump, FilesAndFilebase) {
  TempDir t;
  // create_files writes to stdout. That output is captured and thrown away so it stays out of the
  // test log.
  testing::internal::CaptureStdout();
  ASSERT_EQ(create_files(t.path("FILES.CV").c_str()), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(create_fbase(t.path("FILEBASE.CV").c_str()), 0);
  ASSERT_EQ(open_fbase(t.path("FILEBASE.CV").c_str()), 0);
  // Zeroing the record first makes the unused bytes of each fixed field predictable in the file.
  std::memset(&fbase_info, 0, sizeof fbase_info);
  std::strcpy(fbase_info.fbase_name, "GAME");
  std::strcpy(fbase_info.fbase_ext, "ZIP");
  fbase_info.fbase_area = 3;
  fbase_info.fbase_number = 9;
  std::strcpy(fbase_info.fbase_date, "01-31-1994");
  std::strcpy(fbase_info.fbase_time, "23:59:00");
  std::strcpy(fbase_info.fbase_desc, "A \"quoted\" game \x84");  // 0x84 is a-umlaut
  std::strcpy(fbase_info.fbase_extdesc, "line\x01two");
  fbase_info.fbase_size = 123456;
  ASSERT_EQ(add_fbase(), 0);
  // Closing releases the files before the separate cvtool process opens them.
  close_databases();

  EXPECT_EQ(dump_line(t, {"FILES.CV"}),
            "{\"files_number\":1,\"files_name\":\"NEWUPLOADS\",\"files_path\":\"C:\\\\\"}\n");
  // The lowercase name is still recognised, so type detection by file name ignores case.
  EXPECT_EQ(dump_line(t, {"filebase.cv"}),
            "{\"fbase_name\":\"GAME\",\"fbase_ext\":\"ZIP\",\"fbase_area\":3,\"fbase_number\":9,"
            "\"fbase_date\":\"01-31-1994\",\"fbase_time\":\"23:59:00\",\"fbase_desc\":\"A "
            "\\\"quoted\\\" game \xC3\xA4\",\"fbase_extdesc\":\"line\\u0001two\","
            "\"fbase_size\":123456}\n");
}

// The tool cannot tell these file types from their names, so --type picks the layout. It is
// accepted before or after the file name. Without it, the language file is refused with a hint to
// give the option.
TEST(CvtoolDump, LastReadAndLanguageByType) {
  TempDir t;
  ASSERT_EQ(create_last_read(t.path("LR.DAT").c_str()), 0);
  ASSERT_EQ(open_last_read(t.path("LR.DAT").c_str()), 0);
  ASSERT_EQ(insert_last_read(4, 2, 77), 0);
  close_databases();
  unsigned char pos[128];
  // The language file is created directly as a record-manager file of lang_rec-sized records with
  // a single key segment.
  ASSERT_EQ(btrfile::create(pos, t.path("ENGLISH.LNG").c_str(), sizeof(lang_rec), 1024, 1,
                            {{1, 2, recman::kKeyModifiable | recman::kKeyExtendedType,
                              recman::kTypeUnsignedBinary}}),
            0);
  lang_rec rec{};
  ASSERT_EQ(btrfile::open(pos, &rec, sizeof rec, t.path("ENGLISH.LNG").c_str()), 0);
  rec.lang_item = 12;
  std::strcpy(rec.lang_text, "Press Enter");
  char key[255] = {};
  uint16_t len = sizeof rec;
  // The insert call takes a zeroed key buffer along with the record and its length.
  ASSERT_EQ(BTRV(recman::kInsert, pos, &rec, &len, key, 0), 0);
  btrfile::close(pos);

  EXPECT_EQ(dump_line(t, {"--type", "lastread", "LR.DAT"}),
            "{\"lr_key1\":4,\"lr_key2\":2,\"lr_value\":77}\n");
  EXPECT_EQ(dump_line(t, {"ENGLISH.LNG", "--type", "lang"}),
            "{\"lang_item\":12,\"lang_text\":\"Press Enter\"}\n");
  run_result r = cvtool(t.dir(), {"dump", "ENGLISH.LNG"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("give --type"), std::string::npos) << r.err;
}

// User and fwd passwords are dumped as *** unless --secrets is given. The credit of 65526 checks
// that values above 32767 print unsigned.
TEST(CvtoolDump, PasswordsHiddenUnlessAskedFor) {
  TempDir t;
  users_rec u{};
  std::strcpy(u.user_name, "John Doe");
  std::strcpy(u.user_password, "SECRET");
  u.user_security = 100;
  u.user_credit = 65526;
  u.user_flags[2] = 7;
  u.user_number = 1;
  // The second user is a copy with only its name and number changed, so the two dump lines differ
  // just there.
  users_rec u2 = u;
  std::strcpy(u2.user_name, "Jane Roe");
  u2.user_number = 2;
  // Two records written back to back make a file of exactly two whole records, giving one dump
  // line each.
  write_file(t.path("USERS.CV"), bytes_of(u) + bytes_of(u2));
  // 133 bytes is one fwd record, the same size the damaged-file test checks against.
  unsigned char fwd[133] = {};
  fwd[0] = 0x9C;  // net 5020
  fwd[1] = 0x13;
  fwd[2] = 1;  // node 1
  fwd[4] = 2;  // zone 2
  fwd[8] = 4;  // ARJ
  // The password is copied without a terminator; the rest of its field stays zero.
  std::memcpy(fwd + 9, "PKTPW", 5);
  write_file(t.path("MERVASK.FWD"), std::string(reinterpret_cast<char*>(fwd), sizeof fwd));

  std::string users = dump_line(t, {"USERS.CV"});
  EXPECT_EQ(std::count(users.begin(), users.end(), '\n'), 2);
  EXPECT_NE(users.find("{\"user_name\":\"John Doe\",\"user_handle\":\"\",\"user_location\":\"\","
                       "\"user_password\":\"***\","),
            std::string::npos)
      << users;
  EXPECT_NE(users.find("\"user_flags\":[0,0,7,0]"), std::string::npos);
  EXPECT_NE(users.find("\"user_security\":100,\"user_credit\":65526,"), std::string::npos);
  EXPECT_NE(users.find("\"user_name\":\"Jane Roe\""), std::string::npos);
  // The password must appear nowhere in the default output, not merely be absent from its own
  // field.
  EXPECT_EQ(users.find("SECRET"), std::string::npos);
  EXPECT_NE(dump_line(t, {"USERS.CV", "--secrets"}).find("\"user_password\":\"SECRET\""),
            std::string::npos);

  EXPECT_EQ(dump_line(t, {"MERVASK.FWD"}),
            "{\"fwd_net\":5020,\"fwd_node\":1,\"fwd_zone\":2,\"binkley_type\":0,\"archiver\":4,"
            "\"password\":\"***\"}\n");
  EXPECT_NE(dump_line(t, {"MERVASK.FWD", "--secrets"}).find("\"password\":\"PKTPW\""),
            std::string::npos);
}

// Each broken file must give exit 1, empty stdout and one stderr line naming the file and the
// fault. Record-manager files are checked by record size, fixed-size files by exact length, and
// record arrays by whole records.
TEST(CvtoolDump, DamagedAndForeignFilesGiveOneClearLine) {
  TempDir t;
  testing::internal::CaptureStdout();
  ASSERT_EQ(create_files(t.path("FILES.CV").c_str()), 0);
  testing::internal::GetCapturedStdout();
  close_databases();
  // The bytes of a valid files file are reused twice: whole, as a record-manager file with the
  // wrong record size, and cut to 100 bytes as a truncated one.
  std::string files = read_file(t.path("FILES.CV"));
  std::filesystem::create_directory(t.path("wrong"));
  write_file(t.path("wrong/AREAINFO.CV"), files);  // record-manager file of 419-byte records
  std::filesystem::create_directory(t.path("foreign"));
  write_file(t.path("foreign/MSGHDR.CV"), "this is a text file, not a data file\n");
  std::filesystem::create_directory(t.path("short"));
  write_file(t.path("short/MSGTXT.CV"), files.substr(0, 100));
  // One byte too long, so the exact-length check is seen to refuse in both directions.
  write_file(t.path("short/CVCONFIG.000"), std::string(4429, '\0'));
  write_file(t.path("short/MSGINFO.CV"), std::string(5, '\0'));
  write_file(t.path("short/USERS.CV"), std::string(881, '\0'));
  write_file(t.path("short/MERVASK.FWD"), std::string(132, '\0'));

  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"wrong/AREAINFO.CV", "holds records of 419 bytes; areas records are 2004 bytes"},
      {"foreign/MSGHDR.CV", "cannot be opened as header file"},
      {"short/MSGTXT.CV", "cannot be opened as text file"},
      {"short/CVCONFIG.000", "4429 bytes; syscfg files are exactly 4428 bytes"},
      {"short/MSGINFO.CV", "5 bytes; info files are exactly 12 bytes"},
      {"short/USERS.CV", "881 bytes, not a whole number of 880-byte users records"},
      {"short/MERVASK.FWD", "132 bytes, not a whole number of 133-byte fwd records"},
      {"missing/AREAINFO.CV", "No such file or directory"},
      {"short", "the type cannot be told from the name"},
  };
  for (const Case& c : cases) {
    run_result r = cvtool(t.dir(), {"dump", c.file});
    EXPECT_EQ(r.rc, 1) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    // The message must name the file path as given on the command line.
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

// Stores one message text of over 8000 bytes, which takes three records, and a short text for
// another message. Each is then dumped by number with its line ends turned into LF.
TEST(CvtoolDump, WholeMessageText) {
  TempDir t;
  ASSERT_EQ(cvtool(t.dir(), {"init", "base"}).rc, 0);
  ASSERT_EQ(open_text(t.path("base/MSGTXT.CV").c_str()), 0);
  std::string text;
  // Ordinary lines end in CRLF and the last kludge line ends in a lone CR, so both line-end forms
  // are exercised.
  for (int i = 0; text.size() < 8000; ++i) text += "Line " + std::to_string(i) + " \x84\r\n";
  text +=
      "\x01"
      "PATH: 2:5020/1\r";
  uint32_t records = 0;
  ASSERT_EQ(insert_message_text(5, text.data(), text.size(), &records), 0);
  ASSERT_EQ(records, 3u);
  ASSERT_EQ(insert_message_text(6, "other\r", 6, &records), 0);
  close_databases();

  std::string expected;
  // Builds the expected output by the same rule the dump applies: each CR becomes LF, and an LF
  // right after a CR is dropped. For example, "a\r\nb\r" becomes "a\nb\n".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      expected += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      expected += text[i];
    }
  }
  run_result r = cvtool(t.dir(), {"dump", "--text", "5", "base"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, expected);  // not a terminal: the stored bytes, line ends as LF
  // The message stored after message 5 comes back on its own, with no text from message 5 mixed
  // in.
  EXPECT_EQ(cvtool(t.dir(), {"dump", "--text", "6", "base"}).out, "other\n");

  struct Case {
    const char* number;
    const char* message;
  } cases[] = {{"7", "message 7 has no text"},
               {"x1", "'x1' is not a message number"},
               {"-3", "'-3' is not a message number"}};
  // A number with no stored text, a non-numeric word and a negative number are each refused with
  // exit 1 and their own message.
  for (const Case& c : cases) {
    run_result bad = cvtool(t.dir(), {"dump", "--text", c.number, "base"});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
  }
}

}  // namespace
