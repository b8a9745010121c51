// The installed label sheets merged by the real glabels-3-batch from
// qlexport's CSV: one page per sheet the batch needs, each user's name and
// address found on them by pdftotext.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/formats/records.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

BatchRecord Addressee(int n) {
  BatchRecord r;
  // CP437 "é" and "ü": the sheet shows them as UTF-8 text.
  r.Name.Assign(n == 1 ? "Jos\x82 M\x81ller" : "Ann Lee" + std::to_string(n));
  r.Handle.Assign("user" + std::to_string(n));
  r.Address.Assign(std::to_string(n) + " Oak Avenue");
  r.City.Assign("  Dayton");
  r.State.Assign("OH");
  r.Zip.Assign(std::to_string(45400 + n));
  r.Mark.Assign("P");
  return r;
}

class GlabelsTest : public InTempDir {};

TEST_F(GlabelsTest, SheetsHoldEveryLabelOfTheBatch) {
  if (std::system("command -v glabels-3-batch >/dev/null && command -v pdftotext >/dev/null && "
                  "command -v pdfinfo >/dev/null") != 0)
    GTEST_SKIP() << "glabels or poppler-utils is not installed";
  constexpr int kUsers = 22;  // one sheet of 30, or one of 21 and a second
  std::string batch;
  for (int n = 1; n <= kUsers; ++n) {
    const Bytes b = Addressee(n).Encode();
    batch.append(b.begin(), b.end());
  }
  WriteFileBytes("QLPRINT.DAT", batch);
  ASSERT_EQ(RunCaptured(ProgramPath("qlexport") + " --csv -o queue.csv QLPRINT.DAT").status, 0);

  const struct {
    std::string sheet;
    std::string pages;
  } sheets[] = {{"labels-5160.glabels", "1"}, {"labels-l7160.glabels", "2"}};
  // glabels reads the CSV in the locale's character set, so a sysop runs it
  // under a UTF-8 locale, as the README says; under the POSIX locale it drops
  // the accented name.
  const std::string utf8 = "LC_ALL=C.UTF-8 ";
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.sheet);
    const fs::path sheet = fs::path(QUILLET_SOURCE_DIR) / "examples" / s.sheet;
    const CommandOutcome made =
        RunCaptured(utf8 + "glabels-3-batch -i queue.csv -o labels.pdf " + sheet.string());
    ASSERT_EQ(made.status, 0) << made.err;
    const CommandOutcome info = RunCaptured("pdfinfo labels.pdf");
    EXPECT_NE(info.out.find("\nPages:           " + s.pages + "\n"), std::string::npos) << info.out;
    const std::string text = RunCaptured(utf8 + "pdftotext -layout labels.pdf -").out;
    for (int n = 1; n <= kUsers; ++n) {
      const std::string name = n == 1 ? "José Müller" : "Ann Lee" + std::to_string(n);
      for (const std::string& line : {name, std::to_string(n) + " Oak Avenue",
                                      std::string("Dayton , OH"), std::to_string(45400 + n)})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace quillet::testing
