#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/dos_error.h"
#include "common/printer.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

using testing::InTempDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Sets QUILLET_PRINTER for one test and puts the old value back.
class PrinterEnv {
 public:
  explicit PrinterEnv(const std::string& value) {
    if (const char* old = std::getenv("QUILLET_PRINTER")) old_ = old;
    ::setenv("QUILLET_PRINTER", value.c_str(), 1);
  }
  ~PrinterEnv() {
    if (old_) {
      ::setenv("QUILLET_PRINTER", old_->c_str(), 1);
    } else {
      ::unsetenv("QUILLET_PRINTER");
    }
  }

 private:
  std::optional<std::string> old_;
};

int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.number();
  }
  return 0;
}

class LinePrinterTest : public InTempDir {};

TEST_F(LinePrinterTest, AppendsLinesWithCrLfToANamedFile) {
  const auto path = (dir_.path() / "printer.out").string();
  WriteFileBytes(path, "earlier\r\n");
  PrinterEnv env(path);
  {
    auto printer = OpenLinePrinter();
    printer->PrintLine("Name\xB3Phone");
    printer->Send("\f");
  }
  EXPECT_EQ(ReadFileBytes(path), "earlier\r\nName\xB3Phone\r\n\f");
}

TEST_F(LinePrinterTest, OpensOnlyWhenSomethingIsSent) {
  const auto path = (dir_.path() / "never.out").string();
  PrinterEnv env(path);
  { auto printer = OpenLinePrinter(); }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LinePrinterTest, PipesThroughACommand) {
  const auto path = (dir_.path() / "piped.out").string();
  PrinterEnv env("|cat > '" + path + "'");
  {
    auto printer = OpenLinePrinter();
    printer->PrintLine("one");
    printer->PrintLine("two");
  }  // closing waits for the command to finish
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
}

TEST_F(LinePrinterTest, ACommandThatQuitsIsADeviceFaultNotACrash) {
  PrinterEnv env("|exit 0");
  auto printer = OpenLinePrinter();
  const std::string block(1 << 16, 'x');
  int error = 0;
  for (int i = 0; i < 50 && error == 0; ++i) error = ErrorOf([&] { printer->Send(block); });
  EXPECT_EQ(error, kDeviceFault);
}

TEST_F(LinePrinterTest, UnopenableDestinationIsDeviceUnavailable) {
  PrinterEnv env((dir_.path() / "no-such-dir" / "lp").string());
  auto printer = OpenLinePrinter();
  EXPECT_EQ(ErrorOf([&] { printer->PrintLine("x"); }), kDeviceUnavailable);
}

TEST_F(LinePrinterTest, FullDeviceIsOutOfPaper) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PrinterEnv env("/dev/full");
  auto printer = OpenLinePrinter();
  EXPECT_EQ(ErrorOf([&] { printer->PrintLine("x"); }), kOutOfPaper);
}

TEST(RecordingPrinterTest, KeepsOutputAndSplitsLines) {
  RecordingPrinter printer;
  printer.PrintLine("first");
  printer.PrintLine("");
  printer.Send("\fpartial");
  EXPECT_EQ(printer.Output(), "first\r\n\r\n\fpartial");
  EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"first", "", "\fpartial"}));
  EXPECT_EQ(printer.Sends(), 3);
}

TEST(RecordingPrinterTest, FailsTheChosenSendsAndRecordsNothingForThem) {
  RecordingPrinter printer;
  printer.FailSends(2, kOutOfPaper, 2);
  printer.PrintLine("a");
  EXPECT_EQ(ErrorOf([&] { printer.PrintLine("b"); }), kOutOfPaper);
  EXPECT_EQ(ErrorOf([&] { printer.PrintLine("b"); }), kOutOfPaper);
  printer.PrintLine("b");
  EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(printer.Sends(), 4);
}

}  // namespace
}  // namespace quillet
