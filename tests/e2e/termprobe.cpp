// A small program on the terminal console for the end-to-end tests: draws
// boxes, blocks, colours and the glyphs of the control bytes, then shows the
// bytes of every key it receives. "q" ends it normally, "e" through exit(),
// "a" through abort(); "p" runs a digit key prompt for "1" to "3".
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/console/console.h"
#include "common/console/terminal/terminal.h"

namespace {

using quillet::Console;

std::string Hex(const std::string& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : key) {
    const auto byte = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

void Draw(Console& console) {
  console.SetColour(quillet::kWhite, quillet::kBlack);
  console.Clear();
  console.WriteAt(1, 1, quillet::kWhite, quillet::kBlack, "termprobe ready");
  // A single-line box in yellow on blue, with a full block inside.
  console.WriteAt(3, 1, quillet::kYellow, quillet::kBlue, "\xDA\xC4\xC4\xBF");
  console.WriteAt(4, 1, quillet::kYellow, quillet::kBlue, "\xB3\xDB\xDB\xB3");
  console.WriteAt(5, 1, quillet::kYellow, quillet::kBlue, "\xC0\xC4\xC4\xD9");
  // A titled double-top box line.
  console.WriteAt(3, 10, quillet::kWhite, quillet::kBlue, "\xD5\xCD\xB5Title\xC6\xCD\xB8");
  console.WriteAt(4, 10, quillet::kWhite, quillet::kBlue,
                  "\xD4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBE");
  // Each foreground as a block, each background as a blank.
  for (int colour = 0; colour < 16; ++colour) {
    console.WriteAt(7, 1 + colour, colour, quillet::kBlack, "\xDB");
    console.WriteAt(8, 1 + colour, quillet::kWhite, colour & 7, " ");
  }
  // The control bytes 1 to 31 and 127, which must show as glyphs.
  std::string controls;
  for (int byte = 1; byte < 32; ++byte) controls.push_back(static_cast<char>(byte));
  controls.push_back('\x7F');
  console.WriteAt(9, 1, quillet::kLightGrey, quillet::kBlack, controls);
  // The last cell of the screen, which must not scroll it.
  console.WriteAt(25, 80, quillet::kLightRed, quillet::kBlack, "\xB2");
  console.WriteAt(20, 1, quillet::kWhite, quillet::kBlack, "Key:");
}

}  // namespace

int main() {
  std::unique_ptr<Console> console;
  try {
    console = quillet::OpenTerminalConsole();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "termprobe: %s\n", e.what());
    return 1;
  }
  Draw(*console);
  std::string log;
  for (;;) {
    const std::optional<quillet::Key> read = console->ReadKey(std::chrono::milliseconds(1000));
    if (!read) continue;
    const char key = read->Char();  // a zero byte for an extended key
    console->WriteAt(20, 6, quillet::kWhite, quillet::kBlack, Hex(read->Bytes()) + "      ");
    log += "[" + Hex(read->Bytes()) + "]";
    console->WriteAt(21, 1, quillet::kWhite, quillet::kBlack,
                     log.substr(log.size() > 80 ? log.size() - 80 : 0));
    if (key == 'q') break;
    if (key == 'e') std::exit(3);
    if (key == 'a') std::abort();
    if (key == 'p') {
      console->WriteAt(23, 1, quillet::kWhite, quillet::kBlack, "Select 1-3 [ ]:");
      const char taken = quillet::KeyPrompt(*console, 23, 13, "123", quillet::KeyKind::kDigit);
      console->WriteAt(24, 1, quillet::kWhite, quillet::kBlack,
                       std::string("Prompt took ") + taken);
    }
  }
  console.reset();
  std::printf("termprobe done\n");
  return 0;
}
