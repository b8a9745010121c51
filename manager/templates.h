// Letters and post-card backs: a greeting from the user's first name, the
// template's lines behind a margin, then empty lines up to the form's length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch.h"
#include "common/console.h"
#include "common/records.h"
#include "manager/manager.h"

namespace quillet {

inline constexpr std::string_view kDefaultLetterTemplate = "qltext.dat";
inline constexpr std::string_view kDefaultCardTemplate = "qlcard.dat";

enum class TemplateUse { kLetter, kCardBack };

// The first word of the trimmed name; empty when the name is one word.
std::string Salutation(const BatchRecord& record);

// The printing loops' abort test: true, with the key taken, when one is waiting.
bool AbortKeyPressed(Console& console);

// Asks for the default or a custom template and stores its name in
// CurrentTemplateFile. False when the sysop quits.
bool ChooseTemplate(Manager& manager, TemplateUse use);

// One letter for each of the first `count` records of the open batch file,
// each record marked "D" once its letter has gone to the printer. A key
// pressed between two template lines ends the run.
void PrintLetters(Manager& manager, BatchFile& batch, std::int64_t count);

// One card back for each record; the marks are left as the fronts set them.
void PrintCardBacks(Manager& manager, BatchFile& batch, std::int64_t count);

}  // namespace quillet
