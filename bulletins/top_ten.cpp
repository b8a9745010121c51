#include "bulletins/top_ten.h"

#include <algorithm>
#include <array>

#include "bulletins/frame.h"
#include "bulletins/night_settings.h"
#include "bulletins/nightly.h"
#include "common/console/screen.h"
#include "common/formats/number_text.h"
#include "common/formats/records.h"
#include "common/formats/user_copy.h"
#include "common/formats/user_scan.h"
#include "common/text/text.h"

namespace quillet {

namespace {

constexpr std::string_view kCountColour = "\x1b[0;31;47m";
constexpr std::string_view kFiles = " Files!";

constexpr std::size_t kHandleWidth = decltype(BbsUserRecord::Handle)::kWidth;

// The handle without blanks at either end, its control bytes first made
// blanks (the handle is the caller's own text and goes into a bulletin); the
// bytes stand in `shown`.
std::string_view ShownHandle(std::string_view handle, std::array<char, kHandleWidth>& shown) {
  for (std::size_t i = 0; i < kHandleWidth; ++i)
    shown[i] = IsControlByte(handle[i]) ? ' ' : handle[i];
  return TrimBlanks(std::string_view(shown.data(), kHandleWidth));
}

bool IsSysop(std::string_view handle) { return handle.size() == 5 && UpperCase(handle) == "SYSOP"; }

// The places held so far, best first: counts falling, ties in record order.
// A pair pushed out can never come back: the ten ahead of it only improve.
class TopTenSelection {
 public:
  // False when Offer would turn `count` away whatever the handle.
  bool Wants(std::int32_t count) const {
    return count > 0 && (held_.size() < kPlaces || count > held_.back().Count);
  }

  void Offer(std::string_view handle, std::int32_t count) {
    if (!Wants(count)) return;
    for (const RankSlot& slot : held_)
      if (slot.Count == count && slot.Handle == handle) return;  // already placed
    // After every held entry of the same count: this record comes later.
    auto at = std::upper_bound(held_.begin(), held_.end(), count,
                               [](std::int32_t c, const RankSlot& s) { return c > s.Count; });
    held_.insert(at, RankSlot{std::string(handle), count});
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
void WriteTopTenBulletin(NightlyRun& run, SaveGroup& saves, const RankTable& table,
                         const std::string& header, std::string_view name) {
  for (int place = 0; place < 10; ++place) run.console.Print(".");
  BulletinFrame frame(header);
  for (const RankSlot& slot : table) frame.AddEntry(TopTenEntry(slot));
  frame.WriteTo(BulletinFileName(run.settings, name), saves);
  ++run.summary.bulletinsWritten;
  run.console.PrintLine();
}

}  // namespace

std::vector<RankTable> RankTopTen(const RunContext& context, const DosName& userFile,
                                  std::span<const RankRule> rules) {
  std::vector<TopTenSelection> selections(rules.size());
  UserFileScan users(context, userFile);
  std::array<char, kHandleWidth> shown{};
  std::vector<std::int32_t> counts(rules.size());
  for (ByteView record; users.Next(record);) {
    const BbsUserRecordView user(record);
    const std::int32_t uploads = user.Uploads();
    // Most users place in no table: their handle is never looked at.
    bool placed = false;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (rules[i].kind == RankKind::kBestUploaders)
        counts[i] = uploads;
      else
        counts[i] = uploads == 0 && static_cast<float>(user.Security()) < rules[i].excludeLevel
                        ? user.Downloads()
                        : 0;
      placed = placed || selections[i].Wants(counts[i]);
    }
    if (!placed) continue;
    const std::string_view handle = ShownHandle(user.Handle(), shown);
    if (IsSysop(handle)) continue;
    for (std::size_t i = 0; i < rules.size(); ++i) selections[i].Offer(handle, counts[i]);
  }
  std::vector<RankTable> tables;
  for (const TopTenSelection& s : selections) tables.push_back(s.Table());
  return tables;
}

RankTable RankTopTen(const RunContext& context, const DosName& userFile, const RankRule& rule) {
  return RankTopTen(context, userFile, std::span<const RankRule>(&rule, 1)).front();
}

std::string TopTenEntry(const RankSlot& slot) {
  std::string tail = std::string(kCountColour) + NumberText(slot.Count) + std::string(kFiles);
  // The entry must stay below the limit; the handle gives way, the count never.
  std::size_t room = kTopTenLimit - 1 - tail.size();
  std::string handle = slot.Handle.substr(0, std::min(room, slot.Handle.size()));
  return CenterText(handle + tail, kTopTenLimit);
}

void LeechBulletin(NightlyRun& run, SaveGroup& saves) {
  const BulletinSettings& s = run.settings;
  if (!s.LeechExcludeLevel) {
    // Without a level every user would be left out or every user let in;
    // neither is what the sysop asked for, so the old bulletin stays.
    run.console.SetColour(kLightRed, kBlack);
    run.console.PrintLine("Line 7 of " + run.settingsName +
                          " holds no security level... Skipping the File-Leech Bulletin...");
    return;
  }
  const std::string header = NightText(s.LeechHeader);
  PrintCreating(run.console, header);
  const RankRule leeches{RankKind::kFileLeeches, *s.LeechExcludeLevel};
  RankTable table;
  if (SwitchOn(s.BestUploaderOn)) {
    // The next step ranks the same copy: one pass serves both.
    const RankRule both[] = {leeches, RankRule{RankKind::kBestUploaders, 0}};
    std::vector<RankTable> tables = RankTopTen(run.context, kUserCopyFile, both);
    table = tables[0];
    run.bestUploaders = tables[1];
  } else {
    table = RankTopTen(run.context, kUserCopyFile, leeches);
  }
  WriteTopTenBulletin(run, saves, table, header, "qlleech.ans");
}

void BestUploaderBulletin(NightlyRun& run, SaveGroup& saves) {
  const std::string header = NightText(run.settings.BestUploaderHeader);
  PrintCreating(run.console, header);
  RankTable table = run.bestUploaders
                        ? *run.bestUploaders
                        : RankTopTen(run.context, kUserCopyFile, {RankKind::kBestUploaders, 0});
  run.bestUploaders.reset();
  WriteTopTenBulletin(run, saves, table, header, "qlbestul.ans");
}

}  // namespace quillet
