/*
 * Tests build_users_rec, which combines a decoded USERS.BBS record, its USERSXI.BBS record and a
 * user number into one users_rec. The build helper starts from the fixture's raw bytes and goes
 * through both decoders, so every test covers the whole path from file bytes to the output record.
 * The bytes helper copies the struct's memory so users_cv_check can inspect it at fixed offsets,
 * the same way it inspects USERS.CV read from disk.
 */
#include "ostrelyn/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/ostrelyn/ra_fixture.h"
#include "tests/ostrelyn/users_cv_check.h"

namespace {

// The fixed-extent spans take each fixture buffer as one whole record.
users_rec build(const ra_fixture::User& f, const ra_fixture::UserXi& fx, uint32_t number) {
  std::vector<uint8_t> rec = ra_fixture::users_bbs(f);
  std::vector<uint8_t> xrec = ra_fixture::usersxi_bbs(fx);
  return build_users_rec(
      decode_ra_user(std::span<const uint8_t, kUsersBbsRecSize>(rec.data(), rec.size())),
      decode_ra_userxi(std::span<const uint8_t, kUsersXiRecSize>(xrec.data(), xrec.size())),
      number);
}

// The copy covers the struct's whole memory, padding included, so the checks see exactly what a
// raw write of the struct would contain.
std::vector<uint8_t> bytes(const users_rec& r) {
  std::vector<uint8_t> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

TEST(BuildUsersRec, FullyPopulatedUserFollowsTheTable) {
  ra_fixture::User u;
  ra_fixture::UserXi x;
  users_rec r = build(u, x, 0x01020304);
  users_cv_check::expect_record(bytes(r).data(), u, x, 0x01020304);
}

// Each text is given at its full RA width and comes out one character shorter, because each target
// array keeps a byte for the NUL that std::string(r.user_name) relies on. For example, a
// 35-character name is stored as 34.
TEST(BuildUsersRec, FullWidthTextsAreCutToFieldSizeLessOne) {
  ra_fixture::User u;
  u.name = std::string(35, 'N');
  u.location = std::string(25, 'L');
  u.password = std::string(15, 'P');
  ra_fixture::UserXi x;
  x.handle = std::string(35, 'H');
  x.comment = std::string(80, 'C');
  users_rec r = build(u, x, 1);
  EXPECT_EQ(std::string(r.user_name), std::string(34, 'N'));
  EXPECT_EQ(std::string(r.user_handle), std::string(34, 'H'));
  EXPECT_EQ(std::string(r.user_location), std::string(24, 'L'));
  EXPECT_EQ(std::string(r.user_password), std::string(14, 'P'));
  EXPECT_EQ(std::string(r.user_comment), std::string(79, 'C'));
  users_cv_check::expect_record(bytes(r).data(), u, x, 1);
}

// The subtraction wraps modulo 65536. For example, 10 - 20 = -10 gives 65526, and 0 - 1 gives
// 65535.
TEST(BuildUsersRec, CreditIsCreditMinusPendingWrappingIn16Bits) {
  struct Case {
    uint16_t credit, pending, want;
  } cases[] = {{10, 20, 65526}, {500, 20, 480}, {0, 0, 0}, {0, 1, 65535}, {65535, 0, 65535}};
  for (const Case& c : cases) {
    ra_fixture::User u;
    u.credit = c.credit;
    u.pending = c.pending;
    EXPECT_EQ(build(u, {}, 1).user_credit, c.want) << c.credit << " - " << c.pending;
  }
}

// Empty texts and a cleared last date still produce a record that the full table check accepts.
TEST(BuildUsersRec, EmptyTextsAndZeroNumbersGiveZeroFields) {
  ra_fixture::User u;
  u.name = u.location = u.password = u.last_date = "";
  ra_fixture::UserXi x;
  x.handle = x.comment = "";
  users_rec r = build(u, x, 7);
  users_cv_check::expect_record(bytes(r).data(), u, x, 7);
}

}  // namespace
