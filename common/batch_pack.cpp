// The pack of all five batch files with its texts and colours. Kept apart
// from batch.cpp so that code using batch files alone needs no console.
#include "common/batch.h"
#include "common/console.h"

namespace quillet {

namespace {

constexpr int kYellow = 14, kLightRed = 12, kWhite = 15, kBlack = 0;

void PackOneOnScreen(Console& console, std::string_view name, bool pauses) {
  console.SetColour(kYellow, kBlack);
  console.Write("Sorting ");
  console.Write(name);
  console.EndLine();
  if (pauses) TimedPause(console, 1);
  PackBatchFile(name, [&] {
    console.SetColour(kLightRed, kBlack);
    console.Write("Packing...");
    console.EndLine();
    if (pauses) TimedPause(console, 1);
  });
  console.SetColour(kWhite, kBlack);
}

}  // namespace

void PackBatchFilesForManager(Console& console,
                              const std::function<void(std::string_view)>& onFileStart) {
  console.Clear();
  for (std::string_view name : kManagerPackOrder) {
    if (onFileStart) onFileStart(name);
    PackOneOnScreen(console, name, true);
  }
  console.Clear();
}

void PackBatchFilesForGenerator(Console& console) {
  for (std::string_view name : kGeneratorPackOrder) PackOneOnScreen(console, name, false);
}

}  // namespace quillet
