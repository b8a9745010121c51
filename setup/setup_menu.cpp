#include "setup/setup_menu.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/files/dos_path.h"
#include "common/files/file_changes.h"
#include "common/files/file_io.h"
#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/control.h"
#include "common/text/cp437.h"
#include "setup/bulletin_editor.h"
#include "setup/manager_editor.h"

namespace quillet {

namespace {

struct MenuEntry {
  std::string_view text;
  int col;  // where the text stands, without its surrounding blanks
};
constexpr std::array<MenuEntry, 2> kEntries{{
    {"Configure QLET", 4},
    {"Configure QLBULL", 23},
}};
constexpr int kEntryRow = 2;

constexpr std::array<const DosName*, 5> kWorkingBatchFiles{&kPrintQueueLower, &kPhoneBookLower,
                                                           &kNewUserFileLower, &kBulletinListALower,
                                                           &kBulletinListBLower};

// The menu polls the keyboard this long per pass, so it sleeps between keys.
constexpr std::chrono::milliseconds kMenuPoll = kKeyPromptPass;

// A raised box: top and left edges lit (white), bottom and right in shadow
// (black), on light grey. Only the edges are drawn.
void DrawRaisedBox(Console& console, int top, int left, int bottom, int right) {
  const auto inner = static_cast<std::size_t>(right - left - 1);
  console.WriteAt(
      top, left, kWhite, kLightGrey,
      std::string(1, kThinTopLeft) + std::string(inner, kThinHorizontal) + kThinTopRight);
  for (int row = top + 1; row < bottom; ++row) {
    console.WriteAt(row, left, kWhite, kLightGrey, std::string(1, kThinVertical));
    console.WriteAt(row, right, kBlack, kLightGrey, std::string(1, kThinVertical));
  }
  console.WriteAt(bottom, left, kWhite, kLightGrey, std::string(1, kThinBottomLeft));
  console.WriteAt(bottom, left + 1, kBlack, kLightGrey,
                  std::string(inner, kThinHorizontal) + kThinBottomRight);
}

void DrawSetupMenu(Console& console) {
  console.SetColour(kWhite, kLightGrey);
  console.Clear();
  DrawRaisedBox(console, 1, 2, 3, 19);
  DrawRaisedBox(console, 1, 21, 3, 40);
  console.WriteAt(kEntryRow, 4, kBlue, kLightGrey, "Configure QLET");
  console.WriteAt(kEntryRow, 22, kBlue, kLightGrey, " Configure QLBULL ");

  console.Locate(5, 21);
  for (auto [text, fg] : {std::pair<std::string_view, int>{"[", kBlue},
                          {"Tab-Key", kYellow},
                          {"] selects function [", kBlue},
                          {"ESC", kYellow},
                          {"] Exits", kBlue}}) {
    console.SetColour(fg, kLightGrey);
    console.Write(text);
  }

  DrawRaisedBox(console, 6, 14, 19, 65);
  console.WriteAt(10, 20, kLightBlue, kLightGrey, "Quillet Configuration Utility");
}

void WriteEntry(Console& console, int entry, int fg) {
  const MenuEntry& e = kEntries[static_cast<std::size_t>(entry - 1)];
  console.WriteAt(kEntryRow, e.col, fg, kLightGrey, e.text);
}

// Yellow on the selected entry, blue on the one before it. Past the last
// entry the selection wraps to entry 1, which lights up on the next pass.
void DrawHighlight(Setup& setup) {
  constexpr int kLast = static_cast<int>(kEntries.size());
  if (setup.SelectedEntry > kLast) {
    setup.SelectedEntry = 1;
    WriteEntry(setup.console, kLast, kBlue);
    return;
  }
  WriteEntry(setup.console, setup.SelectedEntry, kYellow);
  if (setup.SelectedEntry > 1) WriteEntry(setup.console, setup.SelectedEntry - 1, kBlue);
}

// True when an editor ran (and ended, saved or not): the menu draws itself anew.
bool StartEditor(Setup& setup) {
  if (setup.SelectedEntry == 1) {
    ManagerSettingsEditor(setup);
    return true;
  }
  if (setup.SelectedEntry == 2) {
    BulletinSettingsEditor(setup);
    return true;
  }
  return false;
}

}  // namespace

void EnsureWorkingFiles(const ChangingLock& lock) {
  // Record 1 read and written back as it was: a new file gets 16 zero bytes,
  // a short one is filled up to 16, a full one keeps its bytes.
  WriteControlRecord(lock, ReadControlRecord(lock.context(), kControlFileName), kControlFileName);
  for (const DosName* name : kWorkingBatchFiles) TouchDosFile(lock, *name);
  TouchDosFile(lock, DosName("qlset.cfg"));
}

void SetupMenu(Setup& setup) {
  Console& console = setup.console;
  for (;;) {
    DrawSetupMenu(console);
    setup.SelectedEntry = 1;
    bool editorEnded = false;
    while (!editorEnded) {
      const std::optional<Key> key = console.ReadKey(kMenuPoll);
      if (key == kTabKey) ++setup.SelectedEntry;
      if (key == kEnterKey) editorEnded = StartEditor(setup);
      DrawHighlight(setup);
      if (key == kEscKey) {
        console.SetColour(kWhite, kBlack);
        console.Clear();
        console.Refresh();
        return;
      }
    }
  }
}

}  // namespace quillet
