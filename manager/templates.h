// Letters and post-card backs: a greeting from the user's first name, the
// template's lines behind a margin, then empty lines up to the form's length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.h"
#include "common/formats/records.h"
#include "manager/manager.h"
#include "manager/print_job.h"

namespace quillet {

inline constexpr DosName kDefaultLetterTemplate{"qltext.dat"};
inline constexpr DosName kDefaultCardTemplate{"qlcard.dat"};

enum class TemplateUse { kLetter, kCardBack };

// The first word of the trimmed name; empty when the name is one word.
std::string Salutation(const BatchRecord& record);

// Asks for the default or a custom template, stores its name in
// CurrentTemplateFile and reads it at once, so a missing template is
// reported before any form that uses it is sent. Nothing when the sysop quits.
std::optional<std::vector<std::string>> ChooseTemplate(Manager& manager, TemplateUse use);

// One letter for each record of the run, in one job: each record is marked
// "D" once its letter is delivered. A key pressed between two template lines
// ends the run.
void PrintLetters(Manager& manager, const std::vector<PrintedRecord>& records,
                  const std::vector<std::string>& lines, PrintJob& job);

// One card back for each record, in one job; the marks are left as the
// fronts set them.
void PrintCardBacks(Manager& manager, const std::vector<PrintedRecord>& records,
                    const std::vector<std::string>& lines);

}  // namespace quillet
