// QLBULL's console: progress lines in the PC colours. The colours and the
// screen clear are sent only to a terminal; from a nightly job the same
// messages come out as plain lines without escape bytes.
#pragma once

#include <ostream>
#include <string_view>

namespace quillet {

class BulletinConsole {
 public:
  // `ansi`: the output is a terminal that understands colour sequences.
  // `warnings`: where damage found in the files is reported (standard error
  // for the program); without it, on `out`. `colour` false (NO_COLOR): a
  // terminal is sent no colours, only the screen clears.
  BulletinConsole(std::ostream& out, bool ansi, std::ostream* warnings = nullptr,
                  bool colour = true)
      : out_(out),
        ansi_(ansi),
        colour_(ansi && colour),
        warnings_(warnings != nullptr ? *warnings : out) {}

  void SetColour(int fg, int bg);
  void ClearScreen();
  // CP437 text without a line end, shown in UTF-8 glyph by glyph.
  void Print(std::string_view text);
  // Text and a line end.
  void PrintLine(std::string_view text = {});
  // One line about damage found in a file, "qlbull: " first, so a nightly
  // job's mail shows it even when the progress lines go nowhere.
  void Warn(std::string_view line);
  // A line about the settings in light red, as the night's other notices;
  // the colour before it is set again, so the lines after it look as they
  // would without it.
  void Notice(std::string_view line);
  // A line for a nightly job's log only: nothing on a terminal.
  void LogLine(std::string_view line);
  // Ends a line left open by Print, so an error report starts on a line of
  // its own; resets the colours on a terminal.
  void Finish();

 private:
  std::ostream& out_;
  bool ansi_;
  bool colour_;
  std::ostream& warnings_;
  bool midLine_ = false;
  // The colour last set; none yet: the terminal's own.
  int fg_ = -1;
  int bg_ = -1;
};

}  // namespace quillet
