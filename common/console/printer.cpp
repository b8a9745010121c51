/*
 * Turns the printer settings of the environment into an open printer. OpenLinePrinter chooses a
 * command or a device by the first byte of the destination and passes on the wait bound.
 */
#include "common/console/printer.h"

#include <strings.h>

#include <cstdlib>

#include "common/files/dos_error.h"
#include "common/process/environment.h"

namespace quillet {

DosError PrinterError(int number) { return DosError(number, {}, ErrorDevice::kPrinter); }

void Printer::Send(std::string_view bytes) { SendRest(bytes); }

void Printer::PrintLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Send(line);
}

std::chrono::milliseconds PrinterWaitBound() {
  return std::chrono::seconds(EnvironmentNumber(kPrinterWaitSetting));
}

std::optional<PrinterCharset> PrinterCharsetSetting() {
  const char* named = ReadEnvironment("QUILLET_PRINTER_CHARSET");
  if (named == nullptr || *named == '\0' || ::strcasecmp(named, "cp437") == 0)
    return PrinterCharset::kCp437;
  if (::strcasecmp(named, "utf-8") == 0) return PrinterCharset::kUtf8;
  // Keeps an unknown name apart from an unset one; OpenLinePrinter still treats both as CP437.
  return std::nullopt;
}

std::unique_ptr<Printer> OpenLinePrinter() {
  const char* named = ReadEnvironment("QUILLET_PRINTER");
  const std::string destination =
      named != nullptr && *named != '\0' ? named : std::string(kDefaultPrinterDevice);
  // front() needs a destination that is not empty: an empty setting has already become the default
  // device. "|lpr -l" runs "lpr -l".
  if (destination.front() == '|')
    return OpenCommandPrinter(destination.substr(1), PrinterWaitBound(),
                              PrinterCharsetSetting().value_or(PrinterCharset::kCp437));
  return OpenDevicePrinter(destination, PrinterWaitBound());
}

}  // namespace quillet
