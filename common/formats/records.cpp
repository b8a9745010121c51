/*
 * Turns fixed-layout record bytes into structs and back, and builds a batch record from a user
 * record. Each Decode and Encode pair shares one set of offset constants, and the static_asserts
 * compare those offsets with the field widths at compile time, so a field that comes to overlap
 * its neighbour stops the build. Numbers are little-endian integers of 16 or 32 bits; text is
 * copied byte for byte with its padding. BatchRecordFields offers the batch fields as strings in a
 * table.
 */
#include "common/formats/records.h"

#include <initializer_list>

#include "common/formats/number_text.h"

namespace quillet {

namespace {

// Offsets of the statistics record fields.
constexpr std::size_t kStatsTotalCalls = 0, kStatsCallsToday = 4, kStatsDaysOnline = 40,
                      kStatsTotalDownloads = 44, kStatsDownloadsToday = 48, kStatsTotalUploads = 52,
                      kStatsUploadsToday = 56, kStatsTotalPosts = 60, kStatsPostsToday = 64,
                      kStatsTotalEmails = 68, kStatsEmailsToday = 72;

// A field where it stands in a record and how many bytes it takes.
struct FieldAt {
  std::size_t at;
  // Mostly given as sizeof the struct member, which equals the width in the file because FixedText
  // holds nothing but its characters and Birthday is three 16-bit integers, 6 bytes.
  std::size_t width;
};

// Whether a record has bytes between its fields that belong to the BBS.
enum class Gaps { kNone, kBbsOwned };

// True when the fields stand in order without overlapping and the last one
// ends at `size`; with Gaps::kNone each also starts where the one before it
// ends, so that every byte of the record is a field's.
constexpr bool LaidOut(std::initializer_list<FieldAt> fields, std::size_t size, Gaps gaps) {
  // End of the field before, and so the first byte the next one may use.
  std::size_t end = 0;
  for (const FieldAt& f : fields) {
    // State at 152 is 3 bytes wide and ends at 155, where Zip starts. Had Zip stood at 154, the
    // overlap would fail under either kind of Gaps; at 156 it would fail under kNone only.
    if (f.at < end || (gaps == Gaps::kNone && f.at != end)) return false;
    end = f.at + f.width;
  }
  // Credits ends at 852 + 4 = 856, which passes for a 1048-byte user record because gaps are
  // allowed there. A batch record has to come out at exactly 202 + 5 = 207.
  return gaps == Gaps::kNone ? end == size : end <= size;
}

using User = BbsUserRecord;
// Gaps are expected here: DataPhone ends at 177 + 12 = 189 and Birthday starts at 337. Entries
// must be listed by rising offset, since LaidOut compares each one only with the end of the one
// before.
static_assert(LaidOut({{kUserHandleAt, sizeof(User::Handle)},
                       {kUserNameAt, sizeof(User::Name)},
                       {kUserAddressAt, sizeof(User::Address)},
                       {kUserCityAt, sizeof(User::City)},
                       {kUserStateAt, sizeof(User::State)},
                       {kUserZipAt, sizeof(User::Zip)},
                       {kUserHomePhoneAt, sizeof(User::HomePhone)},
                       {kUserDataPhoneAt, sizeof(User::DataPhone)},
                       {kUserBirthdayAt, sizeof(User::Birthday)},
                       {kUserFlagsAt, sizeof(User::Flags)},
                       {kUserSecurityAt, sizeof(User::Security)},
                       {kUserCallsAt, sizeof(User::Calls)},
                       {kUserUploadsAt, sizeof(User::Uploads)},
                       {kUserDownloadsAt, sizeof(User::Downloads)},
                       {kUserPostsAt, sizeof(User::Posts)},
                       {kUserCreditsAt, sizeof(User::Credits)}},
                      User::kSize, Gaps::kBbsOwned));

// The level is the one binary field, 2 bytes at 80, so HomePhone follows at 82.
static_assert(LaidOut({{kBatchNameAt, sizeof(BatchRecord::Name)},
                       {kBatchHandleAt, sizeof(BatchRecord::Handle)},
                       {kBatchSecurityAt, sizeof(BatchRecord::Security)},
                       {kBatchHomePhoneAt, sizeof(BatchRecord::HomePhone)},
                       {kBatchDataPhoneAt, sizeof(BatchRecord::DataPhone)},
                       {kBatchAddressAt, sizeof(BatchRecord::Address)},
                       {kBatchCityAt, sizeof(BatchRecord::City)},
                       {kBatchStateAt, sizeof(BatchRecord::State)},
                       {kBatchZipAt, sizeof(BatchRecord::Zip)},
                       {kBatchBirthdayAt, sizeof(BatchRecord::BirthdayText)},
                       {kBatchMarkAt, sizeof(BatchRecord::Mark)},
                       {kBatchUserNumberAt, sizeof(BatchRecord::UserNumber)}},
                      BatchRecord::kSize, Gaps::kNone));

// Bytes 8 to 39 are the BBS's own.
constexpr FieldAt kStatsBbsBytes{8, 32};
// The BBS's block is entered as if it were a field so that the check can still demand no gaps:
// CallsToday ends at 8, the block runs to 40, and DaysOnline starts there.
static_assert(LaidOut({{kStatsTotalCalls, sizeof(StatsRecord::TotalCalls)},
                       {kStatsCallsToday, sizeof(StatsRecord::CallsToday)},
                       kStatsBbsBytes,
                       {kStatsDaysOnline, sizeof(StatsRecord::DaysOnline)},
                       {kStatsTotalDownloads, sizeof(StatsRecord::TotalDownloads)},
                       {kStatsDownloadsToday, sizeof(StatsRecord::DownloadsToday)},
                       {kStatsTotalUploads, sizeof(StatsRecord::TotalUploads)},
                       {kStatsUploadsToday, sizeof(StatsRecord::UploadsToday)},
                       {kStatsTotalPosts, sizeof(StatsRecord::TotalPosts)},
                       {kStatsPostsToday, sizeof(StatsRecord::PostsToday)},
                       {kStatsTotalEmails, sizeof(StatsRecord::TotalEmails)},
                       {kStatsEmailsToday, sizeof(StatsRecord::EmailsToday)}},
                      StatsRecord::kSize, Gaps::kNone));

}  // namespace

// The span's fixed length of 1048 puts every offset used here in range, so no length is checked.
// Values are not judged either: a negative count or an impossible birthday comes through as
// stored.
BbsUserRecord BbsUserRecord::Decode(Raw b) {
  BbsUserRecord r;
  r.Handle.DecodeFrom(b, kUserHandleAt);
  r.Name.DecodeFrom(b, kUserNameAt);
  r.Address.DecodeFrom(b, kUserAddressAt);
  r.City.DecodeFrom(b, kUserCityAt);
  r.State.DecodeFrom(b, kUserStateAt);
  r.Zip.DecodeFrom(b, kUserZipAt);
  r.HomePhone.DecodeFrom(b, kUserHomePhoneAt);
  r.DataPhone.DecodeFrom(b, kUserDataPhoneAt);
  // Three 16-bit values at 337, 339 and 341, ending at 343 where Flags starts.
  for (std::size_t i = 0; i < 3; ++i) r.Birthday[i] = ReadI16LE(b, kUserBirthdayAt + 2 * i);
  r.Flags.DecodeFrom(b, kUserFlagsAt);
  r.Security = ReadI16LE(b, kUserSecurityAt);
  r.Calls = ReadI32LE(b, kUserCallsAt);
  r.Uploads = ReadI32LE(b, kUserUploadsAt);
  r.Downloads = ReadI32LE(b, kUserDownloadsAt);
  r.Posts = ReadI32LE(b, kUserPostsAt);
  r.Credits = ReadI32LE(b, kUserCreditsAt);
  return r;
}

// Starts from zeros and fills in the known fields, so a record decoded and encoded again loses
// what stood in the gaps, for example bytes 189 to 336. It therefore cannot serve to update an
// existing user record without wiping the BBS's data.
Bytes BbsUserRecord::Encode() const {
  Bytes b(kSize, 0);
  Handle.EncodeTo(b, kUserHandleAt);
  Name.EncodeTo(b, kUserNameAt);
  Address.EncodeTo(b, kUserAddressAt);
  City.EncodeTo(b, kUserCityAt);
  State.EncodeTo(b, kUserStateAt);
  Zip.EncodeTo(b, kUserZipAt);
  HomePhone.EncodeTo(b, kUserHomePhoneAt);
  DataPhone.EncodeTo(b, kUserDataPhoneAt);
  for (std::size_t i = 0; i < 3; ++i) WriteI16LE(b, kUserBirthdayAt + 2 * i, Birthday[i]);
  Flags.EncodeTo(b, kUserFlagsAt);
  WriteI16LE(b, kUserSecurityAt, Security);
  WriteI32LE(b, kUserCallsAt, Calls);
  WriteI32LE(b, kUserUploadsAt, Uploads);
  WriteI32LE(b, kUserDownloadsAt, Downloads);
  WriteI32LE(b, kUserPostsAt, Posts);
  WriteI32LE(b, kUserCreditsAt, Credits);
  return b;
}

// Text keeps its padding and the fields cover the whole record, so Encode gives back the same 207
// bytes.
BatchRecord BatchRecord::Decode(Raw b) {
  BatchRecord r;
  r.Name.DecodeFrom(b, kBatchNameAt);
  r.Handle.DecodeFrom(b, kBatchHandleAt);
  r.Security = ReadI16LE(b, kBatchSecurityAt);
  r.HomePhone.DecodeFrom(b, kBatchHomePhoneAt);
  r.DataPhone.DecodeFrom(b, kBatchDataPhoneAt);
  r.Address.DecodeFrom(b, kBatchAddressAt);
  r.City.DecodeFrom(b, kBatchCityAt);
  r.State.DecodeFrom(b, kBatchStateAt);
  r.Zip.DecodeFrom(b, kBatchZipAt);
  r.BirthdayText.DecodeFrom(b, kBatchBirthdayAt);
  r.Mark.DecodeFrom(b, kBatchMarkAt);
  r.UserNumber.DecodeFrom(b, kBatchUserNumberAt);
  return r;
}

// A field added to the struct needs a line here, in Decode, in the layout check and in
// BatchRecordFields, and it moves the offset of each field after it.
Bytes BatchRecord::Encode() const {
  Bytes b(kSize, 0);
  Name.EncodeTo(b, kBatchNameAt);
  Handle.EncodeTo(b, kBatchHandleAt);
  WriteI16LE(b, kBatchSecurityAt, Security);
  HomePhone.EncodeTo(b, kBatchHomePhoneAt);
  DataPhone.EncodeTo(b, kBatchDataPhoneAt);
  Address.EncodeTo(b, kBatchAddressAt);
  City.EncodeTo(b, kBatchCityAt);
  State.EncodeTo(b, kBatchStateAt);
  Zip.EncodeTo(b, kBatchZipAt);
  BirthdayText.EncodeTo(b, kBatchBirthdayAt);
  Mark.EncodeTo(b, kBatchMarkAt);
  UserNumber.EncodeTo(b, kBatchUserNumberAt);
  return b;
}

// The table is static and its lambdas capture nothing, so the returned span stays valid for the
// whole run and the caller frees nothing. Each value call builds a fresh string from the record
// passed in. The order is kept by hand to match the offsets.
std::span<const BatchField> BatchRecordFields() {
  static constexpr BatchField kFields[] = {
      {"name", [](const BatchRecord& r) { return r.Name.Str(); }},
      {"handle", [](const BatchRecord& r) { return r.Handle.Str(); }},
      {"security", [](const BatchRecord& r) { return std::to_string(r.Security); }},
      {"home_phone", [](const BatchRecord& r) { return r.HomePhone.Str(); }},
      {"data_phone", [](const BatchRecord& r) { return r.DataPhone.Str(); }},
      {"address", [](const BatchRecord& r) { return r.Address.Str(); }},
      {"city", [](const BatchRecord& r) { return r.City.Str(); }},
      {"state", [](const BatchRecord& r) { return r.State.Str(); }},
      {"zip", [](const BatchRecord& r) { return r.Zip.Str(); }},
      {"birthday", [](const BatchRecord& r) { return r.BirthdayText.Str(); }},
      {"mark", [](const BatchRecord& r) { return r.Mark.Str(); }},
      {"user_number", [](const BatchRecord& r) { return r.UserNumber.Str(); }},
  };
  return kFields;
}

// The reads jump from offset 4 to offset 40, passing over the BBS's block.
StatsRecord StatsRecord::Decode(Raw b) {
  StatsRecord r;
  r.TotalCalls = ReadI32LE(b, kStatsTotalCalls);
  r.CallsToday = ReadI32LE(b, kStatsCallsToday);
  r.DaysOnline = ReadI32LE(b, kStatsDaysOnline);
  r.TotalDownloads = ReadI32LE(b, kStatsTotalDownloads);
  r.DownloadsToday = ReadI32LE(b, kStatsDownloadsToday);
  r.TotalUploads = ReadI32LE(b, kStatsTotalUploads);
  r.UploadsToday = ReadI32LE(b, kStatsUploadsToday);
  r.TotalPosts = ReadI32LE(b, kStatsTotalPosts);
  r.PostsToday = ReadI32LE(b, kStatsPostsToday);
  r.TotalEmails = ReadI32LE(b, kStatsTotalEmails);
  r.EmailsToday = ReadI32LE(b, kStatsEmailsToday);
  return r;
}

// Bytes 8 to 39 stay at the zero fill, so writing this result over a live statistics record would
// erase what the BBS keeps there.
Bytes StatsRecord::Encode() const {
  Bytes b(kSize, 0);
  WriteI32LE(b, kStatsTotalCalls, TotalCalls);
  WriteI32LE(b, kStatsCallsToday, CallsToday);
  WriteI32LE(b, kStatsDaysOnline, DaysOnline);
  WriteI32LE(b, kStatsTotalDownloads, TotalDownloads);
  WriteI32LE(b, kStatsDownloadsToday, DownloadsToday);
  WriteI32LE(b, kStatsTotalUploads, TotalUploads);
  WriteI32LE(b, kStatsUploadsToday, UploadsToday);
  WriteI32LE(b, kStatsTotalPosts, TotalPosts);
  WriteI32LE(b, kStatsPostsToday, PostsToday);
  WriteI32LE(b, kStatsTotalEmails, TotalEmails);
  WriteI32LE(b, kStatsEmailsToday, EmailsToday);
  return b;
}

// Copies the fields both records share and turns the birthday and the record number, which a batch
// record holds as text, into text. Flags, calls, transfers, posts and credits are not carried
// over.
BatchRecord MakeBatchRecord(const BbsUserRecord& user, std::int32_t recordNumber) {
  BatchRecord r;
  // Same widths on both sides: the bytes go across unchanged, never trimmed.
  r.Name = user.Name;
  r.Handle = user.Handle;
  r.Address = user.Address;
  r.City = user.City;
  r.State = user.State;
  r.Zip = user.Zip;
  r.HomePhone = user.HomePhone;
  r.DataPhone = user.DataPhone;
  r.Security = user.Security;
  // NumberText puts a blank sign position before each part that is not negative: 3, 7 and 65 give
  // " 3/ 7/ 65", nine characters, which Assign pads to ten. Of a longer text it keeps the first
  // ten.
  r.BirthdayText.Assign(NumberText(user.Birthday[0]) + "/" + NumberText(user.Birthday[1]) + "/" +
                        NumberText(user.Birthday[2]));
  // The user record has no such field; without this line the mark would stay the blank that
  // FixedText starts with.
  r.Mark.Assign("P");
  // The first of the five bytes is the sign position: 42 is stored as a blank, the two digits and
  // two blanks of padding.
  r.UserNumber.Assign(NumberText(recordNumber));
  return r;
}

}  // namespace quillet
