/*
 * Moves user data between raw record bytes and structs, and builds a batch record from a user
 * record. Each Decode shares its offsets with the matching Encode, so reading and writing agree on
 * where a field lies. Text goes across byte for byte, numbers through the little-endian helpers.
 * MakeBatchRecord works on decoded structs only; its result becomes bytes through
 * BatchRecord::Encode.
 */
#include "common/records.h"

#include "common/number_text.h"

namespace quillet {

namespace {

// Offsets of the user record fields the system reads.
constexpr std::size_t kUserHandle = 0, kUserName = 40, kUserAddress = 80, kUserCity = 120,
                      kUserState = 152, kUserZip = 155, kUserHomePhone = 165,
                      kUserDataPhone = 177, kUserBirthday = 337, kUserFlags = 343,
                      kUserSecurity = 373, kUserCalls = 385, kUserUploads = 822,
                      kUserDownloads = 830, kUserPosts = 838, kUserCredits = 852;

// Offsets of the batch record fields.
constexpr std::size_t kBatchName = 0, kBatchHandle = 40, kBatchSecurity = 80,
                      kBatchHomePhone = 82, kBatchDataPhone = 94, kBatchAddress = 106,
                      kBatchCity = 146, kBatchState = 178, kBatchZip = 181,
                      kBatchBirthday = 191, kBatchMark = 201, kBatchUserNumber = 202;

}  // namespace

// Indexing is unchecked, so the caller answers for the length. The last byte read is 855, the end
// of the four-byte Credits at 852.
BbsUserRecord BbsUserRecord::Decode(ByteView b) {
  BbsUserRecord r;
  r.Handle.DecodeFrom(b, kUserHandle);
  r.Name.DecodeFrom(b, kUserName);
  r.Address.DecodeFrom(b, kUserAddress);
  r.City.DecodeFrom(b, kUserCity);
  r.State.DecodeFrom(b, kUserState);
  r.Zip.DecodeFrom(b, kUserZip);
  r.HomePhone.DecodeFrom(b, kUserHomePhone);
  r.DataPhone.DecodeFrom(b, kUserDataPhone);
  // Three 16-bit numbers at 337, 339 and 341, ending where Flags begins at 343.
  for (std::size_t i = 0; i < 3; ++i) r.Birthday[i] = ReadI16LE(b, kUserBirthday + 2 * i);
  r.Flags.DecodeFrom(b, kUserFlags);
  r.Security = ReadI16LE(b, kUserSecurity);
  r.Calls = ReadI32LE(b, kUserCalls);
  r.Uploads = ReadI32LE(b, kUserUploads);
  r.Downloads = ReadI32LE(b, kUserDownloads);
  r.Posts = ReadI32LE(b, kUserPosts);
  r.Credits = ReadI32LE(b, kUserCredits);
  return r;
}

Bytes BbsUserRecord::Encode() const {
  // The fields leave gaps, such as bytes 189 to 336 between DataPhone and Birthday. Decoding a
  // record and encoding it again therefore loses what stood there.
  Bytes b(kSize, 0);
  Handle.EncodeTo(b, kUserHandle);
  Name.EncodeTo(b, kUserName);
  Address.EncodeTo(b, kUserAddress);
  City.EncodeTo(b, kUserCity);
  State.EncodeTo(b, kUserState);
  Zip.EncodeTo(b, kUserZip);
  HomePhone.EncodeTo(b, kUserHomePhone);
  DataPhone.EncodeTo(b, kUserDataPhone);
  for (std::size_t i = 0; i < 3; ++i) WriteI16LE(b, kUserBirthday + 2 * i, Birthday[i]);
  Flags.EncodeTo(b, kUserFlags);
  WriteI16LE(b, kUserSecurity, Security);
  WriteI32LE(b, kUserCalls, Calls);
  WriteI32LE(b, kUserUploads, Uploads);
  WriteI32LE(b, kUserDownloads, Downloads);
  WriteI32LE(b, kUserPosts, Posts);
  WriteI32LE(b, kUserCredits, Credits);
  return b;
}

// These fields lie end to end: UserNumber takes bytes 202 to 206, the last of the 207. Widening
// one field means moving every offset after it and raising kSize.
BatchRecord BatchRecord::Decode(ByteView b) {
  BatchRecord r;
  // Name comes before Handle here, the reverse of the user record.
  r.Name.DecodeFrom(b, kBatchName);
  r.Handle.DecodeFrom(b, kBatchHandle);
  r.Security = ReadI16LE(b, kBatchSecurity);
  r.HomePhone.DecodeFrom(b, kBatchHomePhone);
  r.DataPhone.DecodeFrom(b, kBatchDataPhone);
  r.Address.DecodeFrom(b, kBatchAddress);
  r.City.DecodeFrom(b, kBatchCity);
  r.State.DecodeFrom(b, kBatchState);
  r.Zip.DecodeFrom(b, kBatchZip);
  r.BirthdayText.DecodeFrom(b, kBatchBirthday);
  r.Mark.DecodeFrom(b, kBatchMark);
  r.UserNumber.DecodeFrom(b, kBatchUserNumber);
  return r;
}

Bytes BatchRecord::Encode() const {
  // The fields overwrite every one of these zeros, so a decoded record encodes to the same bytes.
  Bytes b(kSize, 0);
  Name.EncodeTo(b, kBatchName);
  Handle.EncodeTo(b, kBatchHandle);
  WriteI16LE(b, kBatchSecurity, Security);
  HomePhone.EncodeTo(b, kBatchHomePhone);
  DataPhone.EncodeTo(b, kBatchDataPhone);
  Address.EncodeTo(b, kBatchAddress);
  City.EncodeTo(b, kBatchCity);
  State.EncodeTo(b, kBatchState);
  Zip.EncodeTo(b, kBatchZip);
  BirthdayText.EncodeTo(b, kBatchBirthday);
  Mark.EncodeTo(b, kBatchMark);
  UserNumber.EncodeTo(b, kBatchUserNumber);
  return b;
}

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
  // The field is ten characters wide and two go to the slashes, leaving eight for the three
  // numbers; Assign cuts any excess on the right.
  r.BirthdayText.Assign(NumberText(user.Birthday[0]) + "/" + NumberText(user.Birthday[1]) + "/" +
                        NumberText(user.Birthday[2]));
  r.Mark.Assign("P");
  // Five characters wide and cut on the right: a longer number would lose its last digits.
  r.UserNumber.Assign(NumberText(recordNumber));
  return r;
}

}  // namespace quillet
