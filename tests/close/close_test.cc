/*
 * Drives the closing of outbound packets through mervask/close.h against real directories that
 * CloseFixture sets up. The tests cover naming (bundle names, final packet names, message
 * numbers), building and finding file-attach messages, and closepackets from end to end.
 * closepackets renames each working .$$$ packet to a free .PKT name, announces the packet or its
 * bundle with an attach message in the netmail directory, and runs the archiver template chosen by
 * the node's forward record. The tests read back files, message headers and what close_fakes
 * recorded. Tests that need zip, unzip or arj fail outright when those are missing, and the death
 * tests see the fatal exit code.
 */
#include "mervask/close.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/fatal.h"
#include "mervask/fwd.h"
#include "mervask/handover.h"
#include "mervask/packets.h"
#include "platform/dos/dos.h"
#include "tests/close/close_fakes.h"
#include "tests/close/close_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Two-letter weekday codes indexed by DateTime::weekday with Sunday at 0, matching the extensions
// BundleName expects: weekday 1 gives "MO" and 0 gives "SU".
const char* const kDays[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

std::string today() {
  return kDays[dos::now().weekday];
}
// Three days on from today, so never today's code: weekday 5 gives (5 + 3) % 7 = 1, which is "MO".
std::string other_day() {
  return kDays[(dos::now().weekday + 3) % 7];
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Decodes only the fixed-size header at the front of a message file; a shorter file fails the
// EXPECT, and the part of the array it cannot fill stays zero.
fido_msg_header read_header(const std::string& path) {
  std::string bytes = read_file(path);
  std::array<uint8_t, kFidoMsgHeaderSize> b{};
  EXPECT_GE(bytes.size(), b.size()) << path;
  std::memcpy(b.data(), bytes.data(), std::min(bytes.size(), b.size()));
  return decode_fido_msg_header(b);
}

// Joins every piece of output the shell command hands back, for listing archives with unzip -l or
// arj l.
std::string capture(const std::string& command) {
  std::string out;
  dos::run_command(command, [&](std::string_view s) { out += s; });
  return out;
}

bool has_tool(const char* name) {
  return dos::search_path(name).has_value();
}

using close_fixture::has_line;

class CloseTest : public close_fixture::CloseFixture {
 protected:
  // Callers compare this to an ordered vector, so they depend on the order dos::find_files returns
  // the names in.
  std::vector<std::string> msg_files() {
    std::vector<std::string> names;
    for (const auto& f : dos::find_files(net_, "*.msg")) names.push_back(f.name);
    return names;
  }
};

// ---- Names --------------------------------------------------------------------

TEST(BundleName, DifferencesAndCounters) {
  // Expected names are the 16-bit destination-minus-origin net and node differences in hex, then
  // the weekday code, then the counter as one hex digit. For example, 100-250 = -150 gives ff6a,
  // and 7-3 = 4 gives 0004. Counter 10 gives 'a' and 15 gives 'f'. 5000/1000 from 250/3 gives 128e
  // and 03e5.
  struct Case {
    int dnet, dnode, onet, onode, weekday, counter;
    const char* name;
  } cases[] = {
      {100, 7, 250, 3, 1, 1, "ff6a0004.MO1"},  {100, 7, 250, 3, 1, 2, "ff6a0004.MO2"},
      {100, 7, 250, 3, 1, 9, "ff6a0004.MO9"},  {100, 7, 250, 3, 1, 10, "ff6a0004.MOa"},
      {100, 7, 250, 3, 1, 15, "ff6a0004.MOf"}, {250, 3, 250, 3, 0, 1, "00000000.SU1"},
      {251, 2, 250, 3, 6, 1, "0001ffff.SA1"},  {5000, 1000, 250, 3, 3, 1, "128e03e5.WE1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bundle_name(c.dnet, c.dnode, c.onet, c.onode, c.weekday, c.counter), c.name);
}

TEST_F(CloseTest, FreeBundleNameTakesTheNextCounter) {
  // With nothing in out_, counter 1 is free; each file already present moves the counter one on,
  // so after MO1..MO9 the tenth is MOa.
  EXPECT_EQ(free_bundle_name(out_, 100, 7, 250, 3, 1), "ff6a0004.MO1");
  write_file(out_ + "ff6a0004.MO1", "x");
  EXPECT_EQ(free_bundle_name(out_, 100, 7, 250, 3, 1), "ff6a0004.MO2");
  for (int i = 2; i <= 9; ++i) write_file(out_ + "ff6a0004.MO" + std::to_string(i), "x");
  EXPECT_EQ(free_bundle_name(out_, 100, 7, 250, 3, 1), "ff6a0004.MOa");
  // Another weekday's bundles are no obstacle.
  EXPECT_EQ(free_bundle_name(out_, 100, 7, 250, 3, 2), "ff6a0004.TU1");
}

TEST_F(CloseTest, FreeBundleNameIsCaseBlind) {
  // An upper-case name on disk still counts as taken.
  write_file(out_ + "FF6A0004.mo1", "x");
  EXPECT_EQ(free_bundle_name(out_, 100, 7, 250, 3, 1), "ff6a0004.MO2");
}

// When all fifteen counters 1..9 and a..f exist for today, free_bundle_name returns the last one
// and sets the flag. mkarcname then appends to that bundle and writes one log line. mkarcname is
// given only the destination, yet it gives the same ff6a0004, so its own address here is 250/3.
TEST_F(CloseTest, AllFifteenTakenGivesTheLastAndMkarcnameLogsIt) {
  std::string day = today();
  int wd = dos::now().weekday;
  for (int c = 1; c <= 15; ++c) write_file(out_ + bundle_name(100, 7, 250, 3, wd, c), "x");
  bool all = false;
  EXPECT_EQ(free_bundle_name(out_, 100, 7, 250, 3, wd, &all), "ff6a0004." + day + "f");
  EXPECT_TRUE(all);
  EXPECT_EQ(std::string(mkarcname(100, 7)), "ff6a0004." + day + "f");
  ASSERT_EQ(close_fakes::record().log.size(), 1u);
  EXPECT_EQ(close_fakes::record().log[0],
            "All bundle names for (100/7) taken today, adding to ff6a0004." + day + "f");
}

TEST_F(CloseTest, MkarcnameUsesTodayAndTheOwnAddress) {
  EXPECT_EQ(std::string(mkarcname(100, 7)), "ff6a0004." + today() + "1");
  EXPECT_TRUE(close_fakes::record().log.empty());
}

// Only names made of a number and .msg, in either case, count. The result is one above the
// highest, so 12 gives 13; 100.txt and notes.msg are ignored.
TEST_F(CloseTest, NextMessageNumber) {
  EXPECT_EQ(next_msg_number(net_), 1);
  write_file(net_ + "5.MSG", "");
  write_file(net_ + "12.msg", "");
  write_file(net_ + "100.txt", "");
  write_file(net_ + "notes.msg", "");
  EXPECT_EQ(next_msg_number(net_), 13);
  // An unreadable message still holds its number.
  write_file(net_ + "40.MSG", "");
  ::chmod((net_ + "40.MSG").c_str(), 0);
  EXPECT_EQ(next_msg_number(net_), 41);
}

// The eight hex digits are hour, minute, second and hundredth, so 0e05211b is 14:05:33.27. While a
// .PKT of that time exists in either case, the time steps on a hundredth. Names passed in as taken
// count too: b and c are on disk and d and e are in the list, so the result is f.
TEST_F(CloseTest, FinalPacketName) {
  EXPECT_EQ(final_packet_name(out_, "0e05211b.$$$"), "0e05211b.PKT");
  write_file(out_ + "0e05211b.pkt", "old");
  EXPECT_EQ(final_packet_name(out_, "0e05211b.$$$"), "0e05211c.PKT");
  write_file(out_ + "0e05211c.PKT", "old");
  EXPECT_EQ(final_packet_name(out_, "0e05211b.$$$"), "0e05211d.PKT");
  // A hundredth past 14:05:59.99 is 14:06:00.00.
  write_file(out_ + "0e053b63.PKT", "old");
  EXPECT_EQ(final_packet_name(out_, "0e053b63.$$$"), "0e060000.PKT");
  write_file(out_ + "173b3b63.PKT", "old");
  // 23:59:59.99 plus a hundredth wraps to midnight, 00000000, not to a 24th hour.
  EXPECT_EQ(final_packet_name(out_, "173b3b63.$$$"), "00000000.PKT");
  // Names chosen for other packets of the same closing are passed over too.
  EXPECT_EQ(final_packet_name(out_, "0e05211b.$$$", {"0e05211D.pkt", "0e05211e.PKT"}),
            "0e05211f.PKT");
}

TEST_F(CloseTest, PacketsOfOneClosingNeverShareAFinalName) {
  write_fwd({fwd(1, 100, 7, ARC_NONE), fwd(1, 300, 1, ARC_NONE)});
  // The first packet's name is taken on disk; the next free name is the
  // second packet's working name.
  write_file(out_ + "0e05211b.PKT", "old");
  add_packet("0e05211b.$$$", 100, 7, "first");
  add_packet("0e05211c.$$$", 300, 1, "second");
  // Working names and final names share one space. The taken 0e05211b.PKT pushes the first packet
  // to 0e05211c.PKT, which is the second packet's working name. The second packet then ends at
  // 0e05211d instead of clashing.
  EXPECT_EQ(closepackets(), 0);
  EXPECT_TRUE(fs::exists(out_ + "0e05211c.PKT"));
  EXPECT_TRUE(fs::exists(out_ + "0e05211d.PKT"));
  EXPECT_FALSE(fs::exists(out_ + "0e05211c.$$$"));
}

// ---- Attach messages ------------------------------------------------------------

TEST_F(CloseTest, AttachHeaderFieldByField) {
  dos::DateTime when{};
  when.year = 1992;
  when.month = 1;
  when.day = 7;
  when.hour = 14;
  when.minute = 22;
  when.second = 33;
  // The arguments are the subject, destination net and node, zone, then origin net and node; the
  // header carries the 20-byte FidoNet date of when.
  auto h = make_attach_header("/x/out/ff6a0004.MO1", 100, 7, 1, 250, 3, when);
  ASSERT_TRUE(h);
  auto path = write_attach_message(net_, *h);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, net_ + "1.MSG");
  std::string bytes = read_file(*path);
  // An attach message is a header plus two zero bytes and nothing else.
  ASSERT_EQ(bytes.size(), 192u);
  // Reads a zero-terminated text field and checks that every byte after the terminator, up to the
  // field's end, is zero.
  auto text = [&](int off, int size) {
    std::string f = bytes.substr(off, size);
    std::string t = f.substr(0, f.find('\0'));
    // The rest of the field is zero.
    EXPECT_EQ(f.find_first_not_of('\0', t.size()), std::string::npos) << "field at " << off;
    return t;
  };
  // Little-endian 16-bit word at off.
  auto u16 = [&](int off) {
    return static_cast<unsigned>(static_cast<uint8_t>(bytes[off]) |
                                 (static_cast<uint8_t>(bytes[off + 1]) << 8));
  };
  EXPECT_EQ(text(0, 36), "Mervask");
  EXPECT_EQ(text(36, 36), "Sysop");
  EXPECT_EQ(text(72, 72), "/x/out/ff6a0004.MO1");
  EXPECT_EQ(text(144, 20), "07 Jan 92  14:22:33");
  // These are the words after the date, at two-byte steps from 164. Destination node 7 is at 166,
  // origin node 3 at 168, origin net 250 at 172 and destination net 100 at 174. Zone 1 is at 176
  // and 178, and the attribute word 0x91 is at 186; every other word is zero.
  const std::pair<int, unsigned> words[] = {
      {164, 0}, {166, 7}, {168, 3}, {170, 0}, {172, 250},  {174, 100}, {176, 1},
      {178, 1}, {180, 0}, {182, 0}, {184, 0}, {186, 0x91}, {188, 0},
  };
  for (auto [off, value] : words) EXPECT_EQ(u16(off), value) << "offset " << off;
  EXPECT_EQ(bytes.substr(190), std::string(2, '\0'));
}

// The subject field is 72 bytes including its terminator, so 71 characters fit and 72 are refused.
TEST_F(CloseTest, AttachHeaderRefusesASubjectThatDoesNotFit) {
  dos::DateTime when = dos::now();
  EXPECT_TRUE(make_attach_header(std::string(71, 'a'), 1, 1, 1, 1, 1, when));
  EXPECT_FALSE(make_attach_header(std::string(72, 'a'), 1, 1, 1, 1, 1, when));
}

// 5.MSG and 12.MSG exist, so the new message is 13.MSG, and 12.MSG keeps its bytes.
TEST_F(CloseTest, NewMessageIsNumberedAboveTheHighestAndNeverOverwrites) {
  write_file(net_ + "5.MSG", "five");
  write_file(net_ + "12.MSG", "twelve");
  auto h = make_attach_header("x", 1, 1, 1, 1, 1, dos::now());
  auto path = write_attach_message(net_, *h);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, net_ + "13.MSG");
  EXPECT_EQ(read_file(net_ + "12.MSG"), "twelve");
}

TEST_F(CloseTest, FindsTodaysBundleOnlyForTheNodeWithTheAttachBitAndToday) {
  // Writes a raw attach message, a header with the given attribute plus two zero bytes, without
  // write_attach_message, so the file name and attribute can be chosen.
  auto put = [&](const std::string& name, const std::string& subject, int net, int node,
                 uint16_t attr) {
    auto h = make_attach_header(subject, static_cast<int16_t>(net), static_cast<int16_t>(node), 1,
                                250, 3, dos::now());
    h->attribute = attr;
    auto b = encode_fido_msg_header(*h);
    write_file(net_ + name, std::string(b.begin(), b.end()) + std::string(2, '\0'));
  };
  const std::string mine = out_ + "ff6a0004." + today() + "1";
  put("1.MSG", out_ + "ff6a0004." + other_day() + "1", 100, 7, kAttachAttributes);
  put("2.MSG", mine, 100, 8, kAttachAttributes);
  put("3.MSG", mine, 100, 7, kMsgPrivate);
  write_file(net_ + "4.MSG", "short");
  // None of these qualifies: 1.MSG names another day's bundle, 2.MSG is for node 8, 3.MSG lacks
  // the attach attribute, and 4.MSG is shorter than a header.
  EXPECT_FALSE(find_todays_bundle(net_, 100, 7));
  // The bundle path may sit among other words of the subject, and the extension may be lower-case
  // .msg.
  put("5.msg", "first-word " + mine + " tail", 100, 7, kAttachAttributes);
  auto found = find_todays_bundle(net_, 100, 7);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, mine);
  // 2.MSG, addressed to 100/8, now counts for that node even though its subject names 100/7's
  // bundle.
  EXPECT_TRUE(find_todays_bundle(net_, 100, 8));
}

// ---- closepackets ----------------------------------------------------------------

TEST_F(CloseTest, EmptyListShowsAndWritesNothing) {
  // With no packets at all there is nothing to close, and the result is 0.
  EXPECT_EQ(closepackets(), 0);
  add_packet("00000001.$$$", 1, 1, "x");
  // A list whose packets are all closed has nothing to close either.
  out_packets().packets.back().stream.reset();
  EXPECT_EQ(closepackets(), 0);
  // No window, screen message or netmail file came from either call.
  EXPECT_TRUE(close_fakes::record().calls.empty());
  EXPECT_TRUE(close_fakes::record().messages.empty());
  EXPECT_TRUE(msg_files().empty());
}

TEST_F(CloseTest, ThreeNodesZipArjAndNone) {
  // A missing archiver fails the test instead of skipping it.
  if (!has_tool("zip") || !has_tool("unzip") || !has_tool("arj"))
    FAIL() << "zip, unzip or arj not installed (scripts/install-deps installs it)";
  write_fwd({fwd(1, 100, 7, ARC_ZIP), fwd(1, 250, 5, ARC_ARJ), fwd(1, 250, 9, ARC_NONE)});
  add_packet("0e05211b.$$$", 100, 7, "zip packet");
  add_packet("0e05211c.$$$", 250, 5, "arj packet");
  add_packet("0e05211d.$$$", 250, 9, "none packet");
  ASSERT_EQ(closepackets(), 0);

  const std::string day = today();
  const std::string zip_bundle = out_ + "ff6a0004." + day + "1";
  // 250/5 from the own 250/3 differs by 0 and 2, hence 00000002; the NONE node gets no bundle.
  const std::string arj_bundle = out_ + "00000002." + day + "1";
  EXPECT_NE(capture("unzip -l " + zip_bundle).find("0e05211b.PKT"), std::string::npos);
  EXPECT_NE(capture("arj l " + arj_bundle).find("0e05211c.PKT"), std::string::npos);
  // zip -m and arj m moved their packets; the NONE packet stays, with its end mark.
  EXPECT_FALSE(fs::exists(out_ + "0e05211b.PKT"));
  EXPECT_FALSE(fs::exists(out_ + "0e05211c.PKT"));
  // The closed packet's bytes are the body followed by the two-byte zero end mark.
  EXPECT_EQ(read_file(out_ + "0e05211d.PKT"), std::string("none packet") + '\0' + '\0');
  EXPECT_FALSE(fs::exists(out_ + "0e05211d.$$$"));

  // There is one attach message per node in packet order: the two bundles and, for the NONE node,
  // the .PKT itself.
  ASSERT_EQ(msg_files(), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  const struct {
    const char* file;
    std::string subject;
    unsigned net, node;
  } expect[] = {{"1.MSG", zip_bundle, 100, 7},
                {"2.MSG", arj_bundle, 250, 5},
                {"3.MSG", out_ + "0e05211d.PKT", 250, 9}};
  for (const auto& e : expect) {
    auto h = read_header(net_ + e.file);
    EXPECT_STREQ(h.subject, e.subject.c_str());
    EXPECT_EQ(h.dest_net, e.net);
    EXPECT_EQ(h.dest_node, e.node);
    EXPECT_EQ(h.attribute, kAttachAttributes);
    EXPECT_EQ(read_file(net_ + e.file).size(), 192u);
  }

  const auto& r = close_fakes::record();
  EXPECT_TRUE(has_line(r.messages, "15|Packet '0e05211b.PKT' to (100/7)"));
  EXPECT_TRUE(has_line(r.log, "Created 0e05211b.PKT to (100/7)."));
  EXPECT_TRUE(has_line(r.log, "Created 0e05211d.PKT to (250/9)."));
  EXPECT_EQ(r.commands.size(), 2u);  // none for the NONE node
  // The whole run happens inside one window whose video is hooked and released, with fixed pauses
  // after packing and after closing the window.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"open_dos_window( Archive Forward Packets )",
                                               "hook_video", "pause(1500)", "release_video",
                                               "close_dos_window", "pause(1000)"}));
  // The records now name the packets by their full paths, streams closed.
  EXPECT_STREQ(out_packets().packets.front().name, (out_ + "0e05211b.PKT").c_str());
  EXPECT_EQ(out_packets().packets.front().stream, nullptr);
}

TEST_F(CloseTest, SecondRunTheSameDayAddsToTheAnnouncedBundle) {
  if (!has_tool("zip") || !has_tool("unzip"))
    FAIL() << "zip or unzip not installed (scripts/install-deps installs it)";
  write_fwd({fwd(1, 100, 7, ARC_ZIP)});
  add_packet("0e05211b.$$$", 100, 7, "first");
  ASSERT_EQ(closepackets(), 0);
  // The next run.
  out_packets() = outbound_packets{};
  add_packet("0f000000.$$$", 100, 7, "second");
  ASSERT_EQ(closepackets(), 0);

  // find_todays_bundle finds the first run's 1.MSG, so the second packet joins the same bundle
  // with no new message and no counter 2.
  EXPECT_EQ(msg_files(), std::vector<std::string>{"1.MSG"});
  const std::string bundle = out_ + "ff6a0004." + today() + "1";
  std::string listing = capture("unzip -l " + bundle);
  EXPECT_NE(listing.find("0e05211b.PKT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("0f000000.PKT"), std::string::npos) << listing;
  EXPECT_FALSE(fs::exists(out_ + "ff6a0004." + today() + "2"));
}

TEST_F(CloseTest, AnotherDaysBundleIsNotReused) {
  if (!has_tool("zip")) FAIL() << "zip not installed (scripts/install-deps installs it)";
  write_fwd({fwd(1, 100, 7, ARC_ZIP)});
  const std::string old_bundle = out_ + "ff6a0004." + other_day() + "1";
  auto h = make_attach_header(old_bundle, 100, 7, 1, 250, 3, dos::now());
  write_attach_message(net_, *h);
  add_packet("0e05211b.$$$", 100, 7, "p");
  ASSERT_EQ(closepackets(), 0);
  // An attach message for another day's bundle does not count, so this run writes 2.MSG for a new
  // bundle of today.
  EXPECT_EQ(msg_files(), (std::vector<std::string>{"1.MSG", "2.MSG"}));
  EXPECT_STREQ(read_header(net_ + "2.MSG").subject, (out_ + "ff6a0004." + today() + "1").c_str());
  EXPECT_TRUE(fs::exists(out_ + "ff6a0004." + today() + "1"));
}

TEST_F(CloseTest, NodeWithoutRecordUsesTheDefault) {
  if (!has_tool("arj")) FAIL() << "arj not installed (scripts/install-deps installs it)";
  // 300/1 has no record of its own, so the 0:0/0 default with ARJ applies; 300-250 = 50 and 1-3 =
  // -2 give 0032fffe.
  write_fwd({fwd(1, 100, 7, ARC_ZIP), fwd(0, 0, 0, ARC_ARJ)});
  add_packet("0e05211b.$$$", 300, 1, "p");
  ASSERT_EQ(closepackets(), 0);
  const std::string bundle = out_ + "0032fffe." + today() + "1";
  ASSERT_EQ(close_fakes::record().commands.size(), 1u);
  EXPECT_NE(close_fakes::record().commands[0].find("arj m"), std::string::npos);
  EXPECT_NE(capture("arj l " + bundle).find("0e05211b.PKT"), std::string::npos);
}

TEST_F(CloseTest, FailingPackCommandIsLoggedAndLightsTheErrorsLamp) {
  write_fwd({fwd(1, 100, 7, ARC_ZIP)});
  // The ZIP template becomes a shell line that exits with status 3 before anything else runs.
  std::snprintf(writable_config().mailcfg.pack_cmd[ARC_ZIP], 80, " exit 3; $ARCNAME $FILENAME");
  add_packet("0e05211b.$$$", 100, 7, "p");
  // A failed pack is not fatal: the run finishes and returns kExitOutboundLeft.
  ASSERT_EQ(closepackets(), kExitOutboundLeft);
  const auto& r = close_fakes::record();
  EXPECT_TRUE(fs::exists(out_ + "0e05211b.PKT"));
  // Listed, so the next run packs it.
  EXPECT_EQ(read_handover_list(out_), std::vector<std::string>{"0e05211b.PKT"});
  // Only the start of the log line is fixed; rfind at position 0 tests for that prefix.
  bool logged = false;
  for (const auto& l : r.log)
    logged |= l.rfind("Pack command for " + out_ + "0e05211b.PKT failed with status 3", 0) == 0;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(has_line(r.calls, "_error(1)"));
}

TEST_F(CloseTest, ValuesReachTheCommandQuoted) {
  write_fwd({fwd(1, 100, 7, ARC_ZIP)});
  // The template prints each argument followed by '|', and the doubled %% leaves one % after
  // snprintf. The output lands in record().window, where $ARCNAME shows as the bundle path and
  // $FILENAME as the packet path, each a single word.
  std::snprintf(writable_config().mailcfg.pack_cmd[ARC_ZIP], 80,
                " printf '%%s|' $ARCNAME $FILENAME");
  add_packet("0e05211b.$$$", 100, 7, "p");
  ASSERT_EQ(closepackets(), 0);
  EXPECT_EQ(close_fakes::record().window,
            out_ + "ff6a0004." + today() + "1|" + out_ + "0e05211b.PKT|");
}

TEST_F(CloseTest, ExistingFinalNameIsNeverOverwritten) {
  write_fwd({fwd(1, 100, 7, ARC_NONE)});
  write_file(out_ + "0e05211b.PKT", "earlier run");
  add_packet("0e05211b.$$$", 100, 7, "p");
  ASSERT_EQ(closepackets(), 0);
  // The earlier run's file keeps its bytes; the new packet takes the next hundredth, 0e05211c, and
  // its attach message names that.
  EXPECT_EQ(read_file(out_ + "0e05211b.PKT"), "earlier run");
  EXPECT_EQ(read_file(out_ + "0e05211c.PKT"), std::string("p") + '\0' + '\0');
  EXPECT_STREQ(read_header(net_ + "1.MSG").subject, (out_ + "0e05211c.PKT").c_str());
}

TEST_F(CloseTest, UncreatableAttachMessageIsReportedAndThePacketKeptUnpacked) {
  if (!has_tool("zip")) FAIL() << "zip not installed (scripts/install-deps installs it)";
  write_fwd({fwd(1, 100, 7, ARC_ZIP)});
  // A netmail directory that is not there: nothing can be created in it.
  const std::string missing = net_ + "missing/";
  // Points fdnet_path at a directory that does not exist, so the first attach message cannot be
  // created.
  std::snprintf(writable_config().mailcfg.fdnet_path, sizeof writable_config().mailcfg.fdnet_path,
                "%s", missing.c_str());
  add_packet("0e05211b.$$$", 100, 7, "p");
  // The attach message is written before any packing, so its failure leaves no bundle and ends
  // with kExitOutboundLeft.
  ASSERT_EQ(closepackets(), kExitOutboundLeft);
  EXPECT_TRUE(
      has_line(close_fakes::record().messages, "12|Unable to create '" + missing + "1.MSG'!"));
  EXPECT_TRUE(has_line(close_fakes::record().calls, "_error(1)"));
  // No bundle nobody would send: the packet waits, listed, for the next run.
  EXPECT_FALSE(fs::exists(out_ + "ff6a0004." + today() + "1"));
  EXPECT_TRUE(fs::exists(out_ + "0e05211b.PKT"));
  EXPECT_EQ(read_handover_list(out_), std::vector<std::string>{"0e05211b.PKT"});
}

// A finished packet's first bytes: destination node at 2, net at 22.
std::string finished_packet_bytes(uint16_t net, uint16_t node, const std::string& body) {
  // A 58-byte zero header holding the two little-endian fields, then the body and the two-byte
  // zero end mark, like a packet closed by an earlier run.
  std::string b(58, '\0');
  b[2] = static_cast<char>(node & 0xFF);
  b[3] = static_cast<char>(node >> 8);
  b[22] = static_cast<char>(net & 0xFF);
  b[23] = static_cast<char>(net >> 8);
  return b + body + std::string(2, '\0');
}

TEST(HandoverList, ParseKeepsPlainPacketNamesOnce) {
  // Only plain names ending in .PKT, in either case, survive, each once and in first-seen order. A
  // trailing \r and blank lines are dropped, and a name with a path (../x.PKT) and README are
  // rejected. The formatter writes one name per line, each followed by \n.
  EXPECT_EQ(parse_handover_list("0e05211b.PKT\r\n\n../x.PKT\nREADME\n0e05211c.pkt\n0e05211b.PKT"),
            (std::vector<std::string>{"0e05211b.PKT", "0e05211c.pkt"}));
  EXPECT_EQ(format_handover_list({"a.PKT", "b.PKT"}), "a.PKT\nb.PKT\n");
  EXPECT_TRUE(parse_handover_list("").empty());
}

TEST_F(CloseTest, ListedPacketsOfAnEarlierRunGoOutFirstAndOnce) {
  write_fwd({fwd(1, 100, 7, ARC_ZIP), fwd(1, 250, 9, ARC_NONE)});
  // A printing template shows the order of pack commands in record().window and leaves the packets
  // on disk.
  std::snprintf(writable_config().mailcfg.pack_cmd[ARC_ZIP], 80,
                " printf '%%s|' $ARCNAME $FILENAME");
  // Finished packets of an earlier run: one for the ZIP node and two for the NONE node, one of
  // which 1.MSG already announces.
  write_file(out_ + "0a000001.PKT", finished_packet_bytes(100, 7, "left"));
  write_file(out_ + "0a000002.PKT", finished_packet_bytes(250, 9, "none, announced"));
  write_file(out_ + "0a000003.PKT", finished_packet_bytes(250, 9, "none, not announced"));
  ASSERT_TRUE(write_attach_message(
      net_, *make_attach_header(out_ + "0a000002.PKT", 250, 9, 1, 250, 3, dos::now())));
  // Listed but gone (moved into its bundle), and a packet nobody listed.
  write_file(out_ + "0a000009.PKT", finished_packet_bytes(100, 7, "not listed"));
  // 0a000004.PKT is listed but absent, while 0a000009.PKT is present but not listed.
  ASSERT_TRUE(
      write_handover_list(out_, {"0a000004.PKT", "0a000001.PKT", "0a000002.PKT", "0a000003.PKT"}));
  // A killed zip's temporary file.
  write_file(out_ + "ziAbC123", "partial");
  add_packet("0e05211b.$$$", 100, 7, "own");

  ASSERT_EQ(closepackets(), 0);
  const std::string bundle = out_ + "ff6a0004." + today() + "1";
  // The listed ZIP packet is packed before the run's own packet. 0a000004 is passed over, and
  // 0a000009 is never packed, since only listed packets are taken up.
  EXPECT_EQ(close_fakes::record().window,
            bundle + "|" + out_ + "0a000001.PKT|" + bundle + "|" + out_ + "0e05211b.PKT|");
  // 1.MSG was there; 2.MSG the bundle; 3.MSG the unannounced NONE packet.
  ASSERT_EQ(msg_files(), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  EXPECT_STREQ(read_header(net_ + "2.MSG").subject, bundle.c_str());
  EXPECT_STREQ(read_header(net_ + "3.MSG").subject, (out_ + "0a000003.PKT").c_str());
  // After a run without failures, the list file and the leftover zi* temporary are both gone.
  EXPECT_FALSE(fs::exists(out_ + kHandoverListName));
  EXPECT_FALSE(fs::exists(out_ + "ziAbC123"));

  // Nothing is listed any more: the next run hands nothing over again.
  close_fakes::reset();
  out_packets() = outbound_packets{};
  ASSERT_EQ(closepackets(), 0);
  // A further run with no list and no packets runs no command and adds no message.
  EXPECT_TRUE(close_fakes::record().commands.empty());
  EXPECT_EQ(msg_files().size(), 3u);
}

TEST_F(CloseTest, PacketsAndTheirBundleAreOwnerOnlyUnderAnOpenUmask) {
  if (!has_tool("zip")) FAIL() << "zip not installed (scripts/install-deps installs it)";
  write_fwd({fwd(1, 100, 7, ARC_ZIP)});
  std::snprintf(writable_config().mailcfg.pack_cmd[ARC_ZIP], 80, " zip -jq $ARCNAME $FILENAME");
  // With umask 0, any owner-only mode must come from the code itself; this template is zip without
  // -m, so the packet is not moved into the bundle.
  const mode_t old = ::umask(0);
  add_packet("0e05211b.$$$", 100, 7, "p");
  ASSERT_EQ(closepackets(), 0);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat((out_ + "ff6a0004." + today() + "1").c_str(), &st), 0);
  // The bundle zip created has mode 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

using CloseDeathTest = CloseTest;

TEST_F(CloseDeathTest, NoRecordAndNoDefaultEndsWithTenAndLeavesThePackets) {
  write_fwd({fwd(1, 100, 7, ARC_NONE)});
  add_packet("0e05211b.$$$", 100, 7, "first");
  add_packet("0e05211c.$$$", 300, 1, "second");
  add_packet("0e05211d.$$$", 100, 7, "third");
  // fatal_code runs the call and returns the fatal exit code it ended with, here 10.
  EXPECT_EQ(mervask::fatal_code([] { closepackets(); }), 10);
  // The first was announced, the second stopped the run; all three are
  // closed ".PKT" files.
  EXPECT_TRUE(fs::exists(out_ + "0e05211b.PKT"));
  EXPECT_TRUE(fs::exists(out_ + "0e05211c.PKT"));
  EXPECT_TRUE(fs::exists(out_ + "0e05211d.PKT"));
  // Only 1.MSG exists: every packet was renamed before any was announced, and announcing stopped
  // at 300/1, so the third packet's 100/7 got no message.
  EXPECT_EQ(msg_files(), std::vector<std::string>{"1.MSG"});
}

TEST_F(CloseDeathTest, NoRecordMessagesAndHookRelease) {
  write_fwd({});
  add_packet("0e05211b.$$$", 300, 1, "p");
  // The records live in the child: it checks them on its way out.
  ASSERT_EXIT(
      {
        std::atexit([] {
          const auto& r = close_fakes::record();
          bool ok = has_line(r.messages, "15|Can not find Forward record for 1:300/1") &&
                    has_line(r.log, "Can not find Forward record for 1:300/1") &&
                    has_line(r.log, " could not find defrault record 0:0/0") &&
                    has_line(r.calls, "alert") && has_line(r.calls, "release_video");
          std::fputs(ok ? "checked" : "missing", stderr);
        });
        // The fatal end becomes the process exit, as main makes it.
        if (auto code = mervask::fatal_code([] { closepackets(); })) std::exit(*code);
      },
      ::testing::ExitedWithCode(10), "checked");
}

TEST_F(CloseDeathTest, ArchiverWithoutTemplateEndsWithTen) {
  // ARC_LHA has no pack template in this configuration, which ends the run fatally.
  write_fwd({fwd(1, 100, 7, ARC_LHA)});
  add_packet("0e05211b.$$$", 100, 7, "p");
  ASSERT_EXIT(
      {
        std::atexit([] {
          const auto& r = close_fakes::record();
          bool ok = has_line(r.messages, "15|Archiver requested for 1;100/7 not defined") &&
                    has_line(r.log, "Archiver requested for 1:100/7 not defined") &&
                    has_line(r.calls, "release_video");
          std::fputs(ok ? "checked" : "missing", stderr);
        });
        // The fatal end becomes the process exit, as main makes it.
        if (auto code = mervask::fatal_code([] { closepackets(); })) std::exit(*code);
      },
      ::testing::ExitedWithCode(10), "checked");
  // Back in the parent process, the packet is left as .PKT and no attach message was written.
  EXPECT_TRUE(fs::exists(out_ + "0e05211b.PKT"));
  EXPECT_TRUE(msg_files().empty());
}

}  // namespace
