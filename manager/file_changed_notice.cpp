/*
 * Writes its line on row 24, pauses, then blanks as many columns as kText has characters, so
 * rewording the text needs no second width to be kept in step.
 */
#include "manager/file_changed_notice.h"

#include <string>
#include <string_view>

namespace quillet {

namespace {

constexpr int kRow = 24;
constexpr int kSeconds = 2;
constexpr std::string_view kText =
    " The file was changed by another program - starting again from its first record";

}  // namespace

void ShowFileChangedNotice(Console& console) {
  console.WriteAt(kRow, 1, kLightRed, kBlack, kText);
  TimedPause(console, kSeconds);
  console.WriteAt(kRow, 1, kWhite, kBlack, std::string(kText.size(), ' '));
}

}  // namespace quillet
