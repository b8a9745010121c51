// The frame shared by the best-uploader, file-leech, new-user and the two
// user-defined bulletins: a green outer box with a grid, a light-grey title
// panel and a light-grey panel of entry rows, 61 columns wide from column 9.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bulletins/bulletin_console.h"
#include "common/files/dos_name.h"
#include "common/formats/settings.h"
#include "common/text/cp437.h"

namespace quillet {

class SaveGroup;

// An escape sequence: ESC and then `sequence`.
inline std::string Esc(std::string_view sequence) { return "\x1b" + std::string(sequence); }

// Limits: 54 for titles and handles, 64 for top-ten entries (they carry a
// 10-byte colour sequence, so these too fill 53 visible columns).
inline constexpr std::size_t kTitleLimit = 54;
inline constexpr std::size_t kTopTenLimit = 64;

// The text centred with blanks in limit - 1 characters, the odd blank on the
// left. A text of `limit` bytes or more is cut on the right to limit - 1, so
// the row keeps its width.
std::string CenterText(std::string_view text, std::size_t limit);

// One framed bulletin, built from top to bottom in memory and then written
// over the old file in one rename, so the BBS never shows half a bulletin.
class BulletinFrame {
 public:
  // Lines 1 to 9: the screen reset, the box top and the title row.
  explicit BulletinFrame(std::string_view header);
  // One entry row; `entry` is already centred.
  void AddEntry(std::string_view entry);
  // Adds the closing lines and adds the replace of the bulletin file with the
  // result to `group`.
  void WriteTo(const DosName& dosName, SaveGroup& group);

  // The bytes so far (the whole file once WriteTo has run).
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Bulletin directory + "\" + name, as every bulletin is named: the path of
// the bulletin settings, trimmed.
DosName BulletinFileName(const BulletinSettings& settings, std::string_view name);

// "Creating " and the header, in white on black, with no line end.
void PrintCreating(BulletinConsole& console, std::string_view header);

}  // namespace quillet
