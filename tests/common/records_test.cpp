/*
 * Pins the byte layouts of the user, statistics and batch records, and the number texts that go
 * into a batch record. FiguredUser supplies one user with telling values; the tests encode it,
 * look at fixed offsets and decode it again, and MakeBatchRecord turns the same user into a batch
 * record whose fields stand in another order.
 */
#include "common/formats/records.h"

#include <gtest/gtest.h>

#include <string>

#include "common/formats/number_text.h"
#include "tests/support/sample_user.h"

namespace quillet {
namespace {

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(FixedText, CutsOrPadsOnTheRight) {
  FixedText<5> t("ab");
  EXPECT_EQ(t.View(), "ab   ");
  t.Assign("abcdefg");
  EXPECT_EQ(t.View(), "abcde");
  t.Assign("  x  ");
  EXPECT_EQ(t.Trimmed(), "x");
  EXPECT_EQ(FixedText<3>().Trimmed(), "");
}

TEST(NumberText, SignPositionAndTrailingBlank) {
  // A number that is not negative has a blank where the minus would stand, so 5 gives two
  // characters and -12 three. PrintedNumber adds one more blank at the end.
  EXPECT_EQ(NumberText(5), " 5");
  EXPECT_EQ(NumberText(-12), "-12");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(PrintedNumber(32767), " 32767 ");
  EXPECT_EQ(PrintedNumber(-1), "-1 ");
}

TEST(NumberText, SinglePrecisionShowsAFractionOnlyWhenThere) {
  // The zero before the point is dropped, and 0.1f shows as .1, not as its longer binary value.
  // Seven digits still print whole, as 1234567 does; 1e7 needs eight and goes to an exponent.
  struct Case {
    float value;
    const char* text;
  } cases[] = {{100, " 100 "},   {0, " 0 "},        {-5, "-5 "},    {2.5f, " 2.5 "},
               {0.5f, " .5 "},   {-0.25f, "-.25 "}, {0.1f, " .1 "}, {1234567, " 1234567 "},
               {1e7f, " 1E+07 "}};
  for (const auto& c : cases) EXPECT_EQ(PrintedSingle(c.value), c.text) << c.value;
  EXPECT_EQ(SingleText(100), " 100");
}

// The sample user with figures that fill their fields' bytes: a count of
// three bytes, a negative one, four distinct bytes, the top security level.
BbsUserRecord FiguredUser() {
  BbsUserRecord u = testing::SampleUser("Ada Lovelace", "SYSOP");
  u.Flags.Assign("ABZ");
  u.Security = 255;
  u.Calls = 100000;
  u.Uploads = -3;
  u.Downloads = 70000;
  u.Posts = 42;
  u.Credits = 0x01020304;
  return u;
}

TEST(BbsUserRecord, FieldsAtTheirOffsetsLittleEndian) {
  Bytes b = FiguredUser().Encode();
  ASSERT_EQ(b.size(), 1048u);
  std::string t = AsText(b);
  EXPECT_EQ(t.substr(0, 40), "SYSOP" + std::string(35, ' '));
  EXPECT_EQ(t.substr(40, 12), "Ada Lovelace");
  EXPECT_EQ(t.substr(152, 3), "IL ");
  EXPECT_EQ(t.substr(165, 12), "217-555-0101");
  EXPECT_EQ(t.substr(177, 12), "217-555-0199");
  EXPECT_EQ(t.substr(343, 3), "ABZ");
  // Birthday 5, 12, 70 at 337; security 255 at 373; credits at 852.
  EXPECT_EQ(b[337], 5);
  EXPECT_EQ(b[339], 12);
  EXPECT_EQ(b[341], 70);
  // 255 sets the top bit of its low byte; the zero in the next byte keeps the two-byte value from
  // reading as -1.
  EXPECT_EQ(b[373], 0xFF);
  EXPECT_EQ(b[374], 0x00);
  EXPECT_EQ(b[385], 0xA0);  // 100000 = 0x000186A0
  EXPECT_EQ(b[386], 0x86);
  EXPECT_EQ(b[387], 0x01);
  // -3 is 0xFFFFFFFD in four bytes, low byte first, so 0xFD comes at 822 and 0xFF at 825.
  EXPECT_EQ(b[822], 0xFD);  // -3
  EXPECT_EQ(b[825], 0xFF);
  EXPECT_EQ(b[852], 0x04);
  EXPECT_EQ(b[855], 0x01);
  // Bytes the system does not interpret stay zero.
  for (std::size_t i : {189u, 336u, 369u, 375u, 389u, 821u, 826u, 834u, 842u, 856u, 1047u})
    EXPECT_EQ(b[i], 0) << i;
}

TEST(BbsUserRecord, DecodeReadsBackAndIgnoresOtherBytes) {
  Bytes b = FiguredUser().Encode();
  for (std::size_t i = 189; i < 337; ++i) b[i] = 0xEE;  // the BBS's own bytes
  BbsUserRecord u = BbsUserRecord::Decode(b);
  // The decoded record does not keep the 0xEE bytes, so encoding it writes zeros there: decoding
  // and encoding a record does not carry the BBS's own bytes along.
  EXPECT_EQ(u.Encode(), FiguredUser().Encode());
  EXPECT_EQ(u.Calls, 100000);
  EXPECT_EQ(u.Uploads, -3);
}

TEST(BbsUserRecordView, ReadsTheRankedFieldsWhereTheyStand) {
  Bytes b(BbsUserRecord::kSize, 0);
  const std::string handle = "  Night Owl";
  std::copy(handle.begin(), handle.end(), b.begin());
  // Low byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
  b[373] = 0x2C;  // security 300
  b[374] = 0x01;
  b[822] = 0x05;  // uploads 5
  b[830] = 0xFE;  // downloads -2
  for (std::size_t i = 831; i < 834; ++i) b[i] = 0xFF;
  const BbsUserRecordView user(b);
  // The view hands out all 40 bytes as they stand: 11 of handle with its leading blanks, then 29
  // zeros, neither trimmed nor turned into blanks.
  EXPECT_EQ(user.Handle(), handle + std::string(40 - handle.size(), '\0'));
  EXPECT_EQ(user.Security(), 300);
  EXPECT_EQ(user.Uploads(), 5);
  EXPECT_EQ(user.Downloads(), -2);
}

TEST(StatsRecord, EncodesEachFigureAtItsOffset) {
  StatsRecord s;
  s.TotalCalls = 1;
  s.CallsToday = 2;
  s.DaysOnline = 3;
  s.TotalDownloads = 4;
  s.DownloadsToday = 5;
  s.TotalUploads = 6;
  s.UploadsToday = 7;
  s.TotalPosts = 8;
  s.PostsToday = 9;
  s.TotalEmails = 10;
  s.EmailsToday = -1;
  const Bytes b = s.Encode();
  ASSERT_EQ(b.size(), 76u);
  Bytes want(76, 0);
  // Figures take four bytes, low byte first, so a small one changes its first byte only. Nothing
  // is listed from 8 to 39, and comparing all 76 bytes holds that stretch to zero.
  const std::pair<std::size_t, std::uint8_t> firsts[] = {
      {0, 1}, {4, 2}, {40, 3}, {44, 4}, {48, 5}, {52, 6}, {56, 7}, {60, 8}, {64, 9}, {68, 10}};
  for (auto [at, v] : firsts) want[at] = v;
  for (std::size_t i = 72; i < 76; ++i) want[i] = 0xFF;
  EXPECT_EQ(b, want);
  EXPECT_EQ(StatsRecord::Decode(b), s);
}

TEST(BatchRecord, EncodesFieldByField) {
  BatchRecord r = MakeBatchRecord(FiguredUser(), 7);
  Bytes b = r.Encode();
  ASSERT_EQ(b.size(), 207u);
  std::string t = AsText(b);
  EXPECT_EQ(t.substr(0, 12), "Ada Lovelace");  // Name first in a batch record
  EXPECT_EQ(t.substr(40, 5), "SYSOP");         // then Handle
  EXPECT_EQ(b[80], 0xFF);                      // Security 255
  EXPECT_EQ(b[81], 0x00);
  EXPECT_EQ(t.substr(82, 12), "217-555-0101");
  EXPECT_EQ(t.substr(94, 12), "217-555-0199");
  EXPECT_EQ(t.substr(106, 17), "12 Elm Street    ");
  EXPECT_EQ(t.substr(146, 12), "Springfield ");
  EXPECT_EQ(t.substr(178, 3), "IL ");
  EXPECT_EQ(t.substr(181, 10), "62701     ");
  EXPECT_EQ(t.substr(191, 10), " 5/ 12/ 70");
  EXPECT_EQ(t.substr(201, 1), "P");
  EXPECT_EQ(t.substr(202, 5), " 7   ");
  EXPECT_EQ(BatchRecord::Decode(b), r);
}

TEST(MakeBatchRecord, BirthdayAndUserNumberAreCutOrPadded) {
  // Each number keeps its sign position, which uses up width: 5, 12, 1970 makes the twelve
  // characters " 5/ 12/ 1970", and the ten that fit end in " 19".
  struct Case {
    std::array<std::int16_t, 3> birthday;
    std::int32_t number;
    const char* birthdayText;
    const char* userNumber;
  } cases[] = {
      {{5, 12, 70}, 7, " 5/ 12/ 70", " 7   "},
      {{12, 25, 70}, 1234, " 12/ 25/ 7", " 1234"},  // eleven characters: the last is lost
      {{5, 12, 1970}, 9999, " 5/ 12/ 19", " 9999"},
      {{-1, 0, 3}, 12345, "-1/ 0/ 3  ", " 1234"},  // five digits keep the first four
      {{0, 0, 0}, 32767, " 0/ 0/ 0  ", " 3276"},
  };
  for (const auto& c : cases) {
    BbsUserRecord u;
    u.Birthday = c.birthday;
    BatchRecord r = MakeBatchRecord(u, c.number);
    EXPECT_EQ(r.BirthdayText.View(), c.birthdayText);
    EXPECT_EQ(r.UserNumber.View(), c.userNumber);
  }
}

TEST(MakeBatchRecord, CopiesTextsByteForByteWithoutTrimming) {
  BbsUserRecord u;
  u.Handle.Assign("  Lead and trail  ");
  u.Name.Assign("");
  // City is 32 bytes wide; setting its last byte directly shows that the copy neither stops early
  // nor changes a byte above 0x7F.
  u.City.bytes[31] = static_cast<char>(0x82);  // CP437 e acute at the end
  BatchRecord r = MakeBatchRecord(u, 1);
  EXPECT_EQ(r.Handle.View(), u.Handle.View());
  EXPECT_EQ(r.Name.View(), std::string(40, ' '));
  EXPECT_EQ(r.City.View(), u.City.View());
  EXPECT_EQ(r.Mark.View(), "P");
}

}  // namespace
}  // namespace quillet
