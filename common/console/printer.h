// The line printer: a stream of CP437 text, sent in jobs. Faults are
// DosErrors of the printer device: 25 (device fault, also a printer that
// takes nothing for too long and a print command that failed), 27 (out of
// paper) and 57 (device I/O error); a destination that cannot be opened is
// 68 (device unavailable).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/dos_error.h"
#include "common/process/environment.h"

namespace quillet {

class Printer {
 public:
  virtual ~Printer() = default;

  // Sends bytes as they are (a line end is "\r\n", a form feed "\f"). On a
  // fault `rest` holds what the printer has not taken yet, so sending `rest`
  // again goes on where the fault came and nothing is printed twice.
  virtual void SendRest(std::string_view& rest) = 0;
  // The job sent since the last EndJob is complete. A print command is given
  // the end of its input and awaited: it failed (exit status not 0, killed,
  // or still running after the wait bound) is a device fault, and calling
  // EndJob again sends the whole job to the command afresh. A file or device
  // has its job once it has been written: nothing to do.
  virtual void EndJob() {}
  // Gives the job up: nothing of it is sent again, a command still running
  // is ended.
  virtual void AbandonJob() {}
  // True when a form is delivered once its bytes are written (a file or a
  // device); false when only the end of its job says so (a command).
  virtual bool DeliversOnWrite() const { return true; }
  // Says what the jobs sent from now on are: a print command finds `kind`
  // ("labels", "letters", ...) in QUILLET_JOB and the lines of one form of
  // the job, when the job has forms of one length, in QUILLET_JOB_LINES. A
  // file or device is sent the same bytes either way.
  virtual void NameJobs(std::string_view /*kind*/, std::optional<int> /*formLines*/) {}
  // What the last fault leaves the sysop to read: the first lines of a
  // failed command's error output, control bytes blanked, each at most
  // kFaultDetailWidth bytes. Empty for a device.
  virtual std::vector<std::string> FaultDetails() const { return {}; }
  // The end of the session: the print command of a job still open is ended
  // at once (TERM to its process group, KILL 2 s later), its records never
  // marked. Returns what the sysop is to be told when it had to be ended
  // ("the print command of an unfinished job was ended"), empty otherwise;
  // the program says it under its own name. A printer destroyed first ends
  // its session without a word.
  virtual std::string EndSession() { return {}; }

  // SendRest of all of `bytes`; on a fault the rest is lost.
  void Send(std::string_view bytes);
  // Sends the text and CR LF.
  void PrintLine(std::string_view text);
};

inline constexpr std::size_t kFaultDetailLines = 3;
inline constexpr std::size_t kFaultDetailWidth = 78;

// Seconds the printer may take nothing, from 1 to a day: 0 would fault
// every job that a printer or command has not taken at the very instant.
inline constexpr NumberSetting kPrinterWaitSetting = {"QUILLET_PRINTER_WAIT", 1,
                                                      kLongestWaitSeconds, 60};

// How long the printer may take nothing, and a print command may run after
// its input has ended: $QUILLET_PRINTER_WAIT seconds, 60 when unset.
std::chrono::milliseconds PrinterWaitBound();

// The printer when QUILLET_PRINTER is unset: a device, never created.
inline constexpr std::string_view kDefaultPrinterDevice = "/dev/lp0";

// What a print command is given: the CP437 bytes as they are, or their
// glyphs in UTF-8 for a spooler that reads UTF-8 text.
enum class PrinterCharset { kCp437, kUtf8 };

// $QUILLET_PRINTER_CHARSET: "cp437" or "utf-8" in any letter case, kCp437
// when unset or empty; nothing for any other value.
std::optional<PrinterCharset> PrinterCharsetSetting();

// The printer named by QUILLET_PRINTER: "|command" is a command printer,
// anything else a device printer; unset, kDefaultPrinterDevice. Each waits
// PrinterWaitBound(); a command is given PrinterCharsetSetting().
std::unique_ptr<Printer> OpenLinePrinter();

// A file or device, appended to (a file that is not there is created, the
// default device never). Opened on the first Send, so a program that prints
// nothing never opens it; a destination that would block the open (a FIFO
// nobody reads) is device unavailable. A fault leaves the rest of the bytes
// to be sent again from where the device stopped.
std::unique_ptr<Printer> OpenDevicePrinter(std::string path, std::chrono::milliseconds bound);

// One run of `command` through /bin/sh for each job, started by the job's
// first Send, with the signal state of a fresh program, in a process group of
// its own. It delivered the job when it read all of it and exited 0; a failed
// job is sent whole again.
// With kUtf8 bytes 128 to 255 reach the command as the UTF-8 of their glyphs;
// bytes 0 to 127 (line ends, form feeds, a template's printer codes) stay as
// they are, so every line and form keeps its length in lines.
std::unique_ptr<Printer> OpenCommandPrinter(std::string command, std::chrono::milliseconds bound,
                                            PrinterCharset charset = PrinterCharset::kCp437);

// For a program ended by a signal: the print command of the job open now, if
// any, is ended as EndSession ends it (TERM to its process group, KILL 2 s
// later, reaped). Async-signal-safe.
void EndOpenPrintCommand();

// A fault of the printer: the error carries the printer as its device, so
// the handler can tell it from a file's error of the same number.
DosError PrinterError(int number);

}  // namespace quillet
