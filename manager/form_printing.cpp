// FormPrinting: every record of the new-user file or the print queue as a
// label, a post-card or a letter, then the purge question.
#include "manager/form_printing.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "common/files/work_lock.h"
#include "common/formats/batch.h"
#include "common/formats/number_text.h"
#include "common/text/text.h"
#include "manager/abort_key.h"
#include "manager/print_job.h"
#include "manager/printing.h"
#include "manager/screens.h"
#include "manager/templates.h"

namespace quillet {
namespace {

// The file choice.
constexpr int kPromptRow = 10;
constexpr int kFileCol = 11;
// Lands between the brackets of the prompt's "[ ]": the prompt starts in column 11 and the gap is
// its 54th character, so 11 + 53 = 64. A change to the prompt's wording moves it.
constexpr int kFileSpinnerCol = 64;
constexpr int kFileBlanks = 57;

// The form choice.
constexpr int kFormTitleCol = 18;
constexpr std::string_view kFormTitle = "Please Enter the Type of Form to be Printed:";
constexpr int kFormRow = 12;
constexpr int kFormCol = 10;
// Found the same way: the gap in "[ ]" is the 59th character of a prompt that starts in column 10,
// so 10 + 58 = 68.
constexpr int kFormSpinnerCol = 68;
constexpr DosName kLetterTemplate{"QLTEXT.DAT"};
constexpr DosName kCardTemplate{"QLCARD.DAT"};

// The empty file.
constexpr int kEmptyRow = 14;
constexpr int kEmptyCol = 22;
constexpr std::string_view kEmptyText = "The Batch-File is Empty - Aborting...";

// Labels, on row 16.
constexpr int kStatusRow = 16;
constexpr int kLabelCountCol = 22;
// The first column after the question: 23 characters from column 22, then the 10 of " (MAX 10):",
// end in column 54.
constexpr int kLabelEntryCol = 55;
// An exclusive limit: 10.9 is accepted and rounds down to 10 patterns, while 11 is asked again.
constexpr double kLabelTestLimit = 11;
// The trailing spaces wipe the number typed at column 55, which the words alone would not reach.
constexpr std::string_view kTestingNotice = "      Printing Test patterns....                   ";
constexpr int kAlignCol = 6;
constexpr int kAlignBlanks = 72;
constexpr int kLabelNoticeCol = 25;
constexpr std::string_view kLabelNotice = "Printing... Hit any key to Abort...";

// Post-cards, on row 16.
constexpr int kCardCountCol = 25;
constexpr int kCardEntryCol = 49;
// Exclusive as well, so a card run prints at most nine test cards.
constexpr double kCardTestLimit = 10;
constexpr int kCardNoticeCol = 22;
constexpr std::string_view kCardNotice = "Printing... Hit <CR> to abort...";
constexpr int kReverseCol = 20;
constexpr std::string_view kReverseQuestion = "    Print text on reverse side? (Y/N):";
constexpr int kReverseBlanks = 41;

// The end of the run.
constexpr int kNotFoundRow = 24;
constexpr std::string_view kNotFoundNotice = "printed record(s) not marked, no longer found in ";
constexpr int kEndBlanksCol = 10;
constexpr int kEndBlanks = 58;
constexpr int kPurgeCol = 22;
constexpr std::string_view kPurgeQuestion = "  Purge Printed records? (Y/N): ";

// The forms.
constexpr std::string_view kTestLine = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kCardIndent = "              ";
// No form feed is sent, so the line count alone brings the paper to the next form. With five lines
// instead of six, the third label would start two lines too high.
constexpr std::size_t kLabelLength = 6;
constexpr std::size_t kCardLength = 24;
constexpr std::size_t kCardAddressLine = 9;  // line 10, counted from 0

// What one run prints from, and what its marks could not find.
struct FormRun {
  DosName batchFile{""};
  std::vector<PrintedRecord> records;
  std::int64_t notFound = 0;
};

// The number of forms "for k = 1 to t" prints.
int TestPatternCount(double t) { return t >= 1 ? static_cast<int>(std::floor(t)) : 0; }

void PrintLines(Manager& manager, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) PrintLine(manager, line);
}

// User data goes to the printer with its control bytes blanked: they would
// speak to the printer.
std::string Printable(std::string_view text) { return BlankControlBytes(text); }

// City goes in trimmed and State as Str() gives it, so "Austin" and "TX" become "Austin , TX".
// Blanking runs over the joined text and so covers both fields.
std::string CityLine(const BatchRecord& record) {
  return Printable(record.City.Trimmed() + " , " + record.State.Str());
}

// Asks at the same place until the number is below `limit`.
double TestPatternEntry(Console& console, int col, double limit) {
  for (;;) {
    console.Locate(kStatusRow, col);
    double t = NumberEntry(console, "");
    // The lower end is open: a negative number is returned too. PrintCards takes it as a way out,
    // while for labels TestPatternCount turns it into no patterns.
    if (t < limit) return t;
  }
}

// Sends the test patterns as a job of their own, so they are on paper
// before the sysop is asked to look at them.
void PrintTestPatterns(Manager& manager, std::string_view job, int count,
                       const std::vector<std::string>& pattern) {
  // The job is named before its first line, with the length of one pattern rather than of the
  // whole job. A count of 0 sends no lines but still goes through EndPrintJob.
  manager.printer.NameJobs(job, static_cast<int>(pattern.size()));
  for (int k = 0; k < count; ++k) PrintLines(manager, pattern);
  EndPrintJob(manager);
}

// One form for each record of the run, each record marked once its form is
// delivered. A key pressed between two forms ends the run: false.
bool PrintForms(Manager& manager, FormRun& run, std::string_view jobName, std::size_t formLines,
                const std::function<std::vector<std::string>(const BatchRecord&)>& form) {
  manager.printer.NameJobs(jobName, static_cast<int>(formLines));
  PrintJob job(manager, run.batchFile, run.notFound);
  bool whole = true;
  for (const PrintedRecord& printed : run.records) {
    // Looked at before a form is started, so the abort key does not cut one in half. A key pressed
    // during the last form comes too late for this loop, and the run counts as whole.
    if (AbortKeyPressed(manager.console)) {
      whole = false;
      break;
    }
    PrintLines(manager, form(printed.record));
    // Must follow PrintLines: if a line throws, the record whose form was not finished is not
    // reported as printed.
    job.Printed(printed);
  }
  // Reached after an abort too, so the forms sent before the key are ended like those of a full
  // run.
  job.End();
  return whole;
}

// Test patterns come first, then a stop to align the paper, then the records. Q at that stop
// leaves before any record is printed.
void PrintLabels(Manager& manager, FormRun& run) {
  Console& console = manager.console;
  console.WriteAt(kStatusRow, kLabelCountCol, kYellow, kBlack, "Number of test-patterns");
  console.SetColour(kLightRed, kBlack);
  console.Write(" (MAX 10):");
  console.EndLine();
  double t = TestPatternEntry(console, kLabelEntryCol, kLabelTestLimit);
  console.WriteAt(kStatusRow, kLabelCountCol, kYellow, kBlack, kTestingNotice);
  PrintTestPatterns(manager, "label-test", TestPatternCount(t), TestLabelLines());
  TimedPause(console, 3);
  console.Locate(kStatusRow, kAlignCol);
  HotKeyLabel(console, {"Re-Align Labels if Neccessary, Hit ", "SPACE ", "to Print Labels, or [",
                        "Q", "]uit..."});
  char key = WaitForKey(console, " Q");
  // The alignment prompt is wider than the notice that follows, so it is blanked first or its ends
  // would stay on the row.
  console.WriteAt(kStatusRow, kAlignCol, kWhite, kBlack, Blanks(kAlignBlanks));
  console.WriteAt(kStatusRow, kLabelNoticeCol, kYellow, kBlack, kLabelNotice);
  if (key == 'Q') return;
  // The result is dropped because nothing follows the labels, whether the run was whole or
  // aborted.
  PrintForms(manager, run, "labels", kLabelLength, LabelLines);
}

// Prints all the fronts, then on request the backs from the same run.records, so both sides come
// from one reading of the file.
void PrintCards(Manager& manager, FormRun& run) {
  Console& console = manager.console;
  console.WriteAt(kStatusRow, kCardCountCol, kWhite, kBlack, "Number of test-patterns:");
  double t = TestPatternEntry(console, kCardEntryCol, kCardTestLimit);
  console.WriteAt(kStatusRow, kCardNoticeCol, kWhite, kBlack, kCardNotice);
  // A negative entry gives up the cards altogether; 0 skips the test cards and goes straight to
  // the fronts.
  if (t < 0) return;
  PrintTestPatterns(manager, "card-test", TestPatternCount(t), TestCardLines(manager.settings));
  // PrintForms hands its form function a record and nothing else, so the settings are bound here.
  const auto front = [&](const BatchRecord& record) {
    return CardFrontLines(manager.settings, record);
  };
  // After an aborted run there are fewer fronts than records, and PrintCardBacks is given the
  // whole list, so the backs are not offered.
  if (!PrintForms(manager, run, "cards", kCardLength, front)) return;
  console.WriteAt(kStatusRow, kReverseCol, kWhite, kBlack, kReverseQuestion);
  char key = WaitForKey(console, "YN");
  console.WriteAt(kStatusRow, kReverseCol, kWhite, kBlack, Blanks(kReverseBlanks));
  if (key == 'N') return;
  // With no template chosen the cards stay blank on the back, and the run still goes on to its
  // end.
  if (auto lines = ChooseTemplate(manager, TemplateUse::kCardBack))
    PrintCardBacks(manager, run.records, *lines);
}

// The records of the chosen file as they stand when the run begins: the run
// prints these, whatever happens to the file meanwhile.
std::vector<PrintedRecord> RecordsOfTheRun(const RunContext& context, const DosName& batchFile) {
  // Taken before the file is opened and held until the return, so the count and the reads fall
  // under one lock. It is gone before printing starts, which may wait on the sysop for a long
  // time.
  ChangingLock lock(context);
  BatchFile batch(context, batchFile);
  const std::int64_t count = batch.Count();
  std::vector<PrintedRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  // Records are numbered from 1, and each number is kept beside its record for the job to mark
  // later. A count of 0 gives an empty list, which RunForms reports.
  for (std::int64_t r = 1; r <= count; ++r) records.push_back({r, batch.Read(r)});
  return records;
}

// Everything before the end of the run.
void RunForms(Manager& manager, FormRun& run) {
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  console.Locate(kPromptRow, kFileCol);
  HotKeyLabel(console,
              {"Select: [", "N", "]ew User-File, or [", "P", "]rint-Queue or [", "Q", "]uit [ ]:"});
  char file = KeyPrompt(console, kPromptRow, kFileSpinnerCol, "NPQ", KeyKind::kLetter);
  // Leaves PurgePending as it was, so a kYes set earlier still brings the purge question.
  if (file == 'Q') return;
  run.batchFile = file == 'N' ? kNewUserFileInForms : kPrintQueue;
  // Set before the file is opened, because the missing-file screen and the problem report show
  // this name.
  manager.CurrentBatchFile = run.batchFile.str();

  console.WriteAt(kPromptRow, kFileCol, kWhite, kBlack, Blanks(kFileBlanks));
  console.WriteAt(kPromptRow, kFormTitleCol, kWhite, kBlack, kFormTitle);
  console.Locate(kFormRow, kFormCol);
  HotKeyLabel(console, {"[", "C", "]ards, [", "L", "]abels, [", "T",
                        "]emplate(8-1/2 X 11 Letter), [", "Q", "]uit [ ]:"});
  char form = KeyPrompt(console, kFormRow, kFormSpinnerCol, "CLTQ", KeyKind::kLetter);
  if (form == 'Q') return;
  // The missing-file screen shows this name too, so it is set before ChooseTemplate runs. Labels
  // use no template and leave the former name standing.
  if (form == 'T') manager.CurrentTemplateFile = kLetterTemplate.str();
  if (form == 'C') manager.CurrentTemplateFile = kCardTemplate.str();

  run.records = RecordsOfTheRun(manager.context, run.batchFile);
  if (run.records.empty()) {
    // Makes FormPrinting return without asking to purge a file that has no records.
    manager.PurgePending = PurgeFlag::kNo;
    console.WriteAt(kEmptyRow, kEmptyCol, kLightRed, kBlack, kEmptyText);
    TimedPause(console, 2);
    return;
  }
  // Set before anything is sent, so a run that is quit, aborted or given up at a printer fault
  // also comes to the purge question.
  manager.PurgePending = PurgeFlag::kYes;
  if (form == 'L') {
    PrintLabels(manager, run);
  } else if (form == 'C') {
    PrintCards(manager, run);
  } else if (auto lines = ChooseTemplate(manager, TemplateUse::kLetter)) {
    // Opened once the letter template is chosen, so declining one starts no job. Labels and card
    // fronts get theirs inside PrintForms.
    PrintJob job(manager, run.batchFile, run.notFound);
    PrintLetters(manager, run.records, *lines, job);
  }
}

}  // namespace

std::vector<std::string> LabelLines(const BatchRecord& record) {
  return {Printable(record.Name.Str()),
          Printable(record.Address.Str()),
          CityLine(record),
          Printable(record.Zip.Str()),
          "",
          ""};
}

std::vector<std::string> TestLabelLines() {
  std::vector<std::string> lines(kLabelLength);
  // Fills the four lines that carry text on a real label; the two left empty are the gap to the
  // next one.
  std::fill_n(lines.begin(), 4, std::string(kTestLine));
  return lines;
}

std::vector<std::string> CardFrontLines(const ManagerSettings& bbs, const BatchRecord& record) {
  // All 24 lines start empty and just seven are filled: 1 to 3 with the return address and 10 to
  // 13 with the user's.
  std::vector<std::string> lines(kCardLength);
  lines[0] = bbs.BbsName;
  lines[1] = bbs.BbsAddress;
  lines[2] = bbs.BbsCity + "," + bbs.BbsState + " " + bbs.BbsZip;
  std::string indent(kCardIndent);
  lines[kCardAddressLine] = indent + Printable(record.Name.Str());
  lines[kCardAddressLine + 1] = indent + Printable(record.Address.Str());
  lines[kCardAddressLine + 2] = indent + CityLine(record);
  lines[kCardAddressLine + 3] = indent + Printable(record.Zip.Str());
  return lines;
}

std::vector<std::string> TestCardLines(const ManagerSettings& bbs) {
  // The same length as a real front, or the cards printed after the test would start at the wrong
  // height.
  std::vector<std::string> lines(kCardLength);
  lines[0] = bbs.BbsName;
  lines[1] = bbs.BbsAddress;
  lines[2] = bbs.BbsCity + "," + bbs.BbsState;
  lines[3] = bbs.BbsZip;
  std::string x = std::string(kCardIndent) + std::string(kTestLine);
  for (std::size_t i = 0; i < 3; ++i) lines[kCardAddressLine + i] = x;
  return lines;
}

void FormPrinting(Manager& manager) {
  // Declared outside the try, so the file name and the not-found count outlive the unwinding of
  // RunForms. Exceptions other than PrintRunAbandoned pass through and skip the end of the run.
  FormRun run;
  try {
    RunForms(manager, run);
  } catch (const PrintRunAbandoned&) {
    // Given up at a printer fault: on to the end, as after the abort key.
  }
  Console& console = manager.console;
  console.WriteAt(kStatusRow, kEndBlanksCol, kWhite, kBlack, Blanks(kEndBlanks));
  // Goes on row 24, so the purge question on row 16 does not overwrite it and the sysop can read
  // the count before answering.
  if (run.notFound > 0)
    console.WriteAt(
        kNotFoundRow, 1, kLightRed, kBlack,
        PrintedNumber(run.notFound) + std::string(kNotFoundNotice) + run.batchFile.str());
  if (manager.PurgePending != PurgeFlag::kYes) return;
  console.WriteAt(kStatusRow, kPurgeCol, kWhite, kBlack, kPurgeQuestion);
  if (WaitForKey(console, "YN") == 'Y') PackBatchFiles(manager);
}

}  // namespace quillet
