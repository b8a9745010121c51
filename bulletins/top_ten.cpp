#include "bulletins/top_ten.h"

#include <algorithm>

#include "bulletins/frame.h"
#include "bulletins/nightly.h"
#include "common/number_text.h"
#include "common/records.h"
#include "common/screen.h"
#include "common/user_copy.h"

namespace quillet {

namespace {

constexpr std::string_view kCountColour = "\x1b[0;31;47m";
constexpr std::string_view kFiles = " Files!";

bool IsSysop(const std::string& handle) {
  if (handle.size() != 5) return false;
  std::string upper = handle;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "SYSOP";
}

// The places held so far, best first: counts falling, ties in record order.
// A pair pushed out can never come back: the ten ahead of it only improve.
class TopTenSelection {
 public:
  void Offer(std::string handle, std::int32_t count) {
    if (count <= 0) return;
    if (held_.size() == kPlaces && count <= held_.back().Count) return;
    for (const RankSlot& slot : held_)
      if (slot.Count == count && slot.Handle == handle) return;  // already placed
    // After every held entry of the same count: this record comes later.
    auto at = std::upper_bound(held_.begin(), held_.end(), count,
                               [](std::int32_t c, const RankSlot& s) { return c > s.Count; });
    held_.insert(at, RankSlot{std::move(handle), count});
    if (held_.size() > kPlaces) held_.pop_back();
  }

  RankTable Table() const {
    RankTable table;
    std::copy(held_.begin(), held_.end(), table.begin());
    return table;
  }

 private:
  static constexpr std::size_t kPlaces = 10;
  std::vector<RankSlot> held_;
};

// Progress and file of one top-ten bulletin.
void WriteTopTenBulletin(NightlyRun& run, const RankRule& rule, const std::string& header,
                         std::string_view name) {
  PrintCreating(run.console, header);
  RecordFile users(kUserCopyFile, BbsUserRecord::kSize);
  RankTable table = RankTopTen(users, rule);
  for (int place = 0; place < 10; ++place) run.console.Print(".");
  BulletinFrame frame(header);
  for (const RankSlot& slot : table) frame.AddEntry(TopTenEntry(slot));
  frame.WriteTo(BulletinFileName(run.settings.BulletinPath, name));
  run.console.PrintLine();
}

}  // namespace

RankTable RankTopTen(RecordFile& users, const RankRule& rule) {
  TopTenSelection selection;
  const std::int64_t n = users.Count();
  for (std::int64_t r = 1; r <= n; ++r) {
    BbsUserRecord user = BbsUserRecord::Decode(users.Read(r));
    std::string handle = user.Handle.Trimmed();
    if (IsSysop(handle)) continue;
    if (rule.kind == RankKind::kFileLeeches) {
      if (!(static_cast<float>(user.Security) < rule.excludeLevel) || user.Uploads != 0) continue;
      selection.Offer(std::move(handle), user.Downloads);
    } else {
      selection.Offer(std::move(handle), user.Uploads);
    }
  }
  return selection.Table();
}

std::string TopTenEntry(const RankSlot& slot) {
  std::string tail = std::string(kCountColour) + NumberText(slot.Count) + std::string(kFiles);
  // The entry must stay below the limit; the handle gives way, the count never.
  std::size_t room = kTopTenLimit - 1 - tail.size();
  std::string handle = slot.Handle.substr(0, std::min(room, slot.Handle.size()));
  return CenterText(handle + tail, kTopTenLimit);
}

void LeechBulletin(NightlyRun& run) {
  const BulletinSettings& s = run.settings;
  if (!s.LeechExcludeLevel) {
    // Without a level every user would be left out or every user let in;
    // neither is what the sysop asked for, so the old bulletin stays.
    run.console.SetColour(kLightRed, kBlack);
    run.console.PrintLine("Line 7 of " + run.settingsName +
                          " holds no security level... Skipping the File-Leech Bulletin...");
    return;
  }
  WriteTopTenBulletin(run, RankRule{RankKind::kFileLeeches, *s.LeechExcludeLevel}, s.LeechHeader,
                      "qlleech.ans");
}

void BestUploaderBulletin(NightlyRun& run) {
  WriteTopTenBulletin(run, RankRule{RankKind::kBestUploaders, 0}, run.settings.BestUploaderHeader,
                      "qlbestul.ans");
}

}  // namespace quillet
