// The current user's record: a card on the screen ("V") or labelled lines on
// the printer ("P"). Neither changes any file.
#include "manager/user_record.h"

#include <string>
#include <string_view>

#include "common/formats/number_text.h"
#include "common/text/cp437.h"
#include "common/text/text.h"
#include "manager/printing.h"

namespace quillet {
namespace {

// The values both forms show, in the form each is shown.
struct UserValues {
  // The values are held as finished text, so the card and the printed lines show a number or the
  // birthday alike, and both tables can reach a value through one kind of member pointer.
  std::string userNumber, birthday, name, handle, security, homePhone, dataPhone, address, city,
      state, zip, calls, downloads, uploads, posts, credits;
};

// The user number comes from the batch record and the rest from the BBS user record, so both must
// hold the same user when this is called.
UserValues ValuesOf(const Manager& manager) {
  const BbsUserRecord& u = manager.currentUser;
  UserValues v;
  v.userNumber = manager.currentBatch.UserNumber.Trimmed();
  // Each part is trimmed before it is joined, so 7, 4 and 61 give 7/4/61 with no blanks around the
  // slashes.
  v.birthday = std::string(TrimBlanks(NumberText(u.Birthday[0]))) + "/" +
               std::string(TrimBlanks(NumberText(u.Birthday[1]))) + "/" +
               std::string(TrimBlanks(NumberText(u.Birthday[2])));
  v.name = u.Name.Str();
  v.handle = u.Handle.Str();
  // PrintedNumber's text is kept untrimmed. The printed labels of these numbers stop at the colon,
  // while the labels of the other values end with a blank.
  v.security = PrintedNumber(u.Security);
  v.homePhone = u.HomePhone.Str();
  v.dataPhone = u.DataPhone.Str();
  v.address = u.Address.Str();
  v.city = u.City.Str();
  v.state = u.State.Str();
  v.zip = u.Zip.Str();
  v.calls = PrintedNumber(u.Calls);
  v.downloads = PrintedNumber(u.Downloads);
  v.uploads = PrintedNumber(u.Uploads);
  v.posts = PrintedNumber(u.Posts);
  v.credits = PrintedNumber(u.Credits);
  return v;
}

// The card: a label (15/1) or a value (14/1) at its place, in drawing order,
// so a label written after a value covers what of the value reaches under it.
struct CardPiece {
  int row;
  int col;
  std::string_view label;          // empty for a value
  std::string UserValues::*value;  // nullptr for a label
};
// The order matters on row 10: the data phone's label comes after both phone values, so a home
// phone of more than 20 characters, running from column 20 past column 39, is overwritten by the
// label from column 40. On row 12 a city of more than 26 characters is overwritten the same way
// from column 38.
constexpr CardPiece kCard[] = {
    {6, 6, "User Number :", nullptr},
    {6, 20, {}, &UserValues::userNumber},
    {6, 45, "Birthday:", nullptr},
    {6, 55, {}, &UserValues::birthday},
    {7, 6, "Name        :", nullptr},
    {7, 20, {}, &UserValues::name},
    {8, 6, "Handle      : ", nullptr},
    {8, 20, {}, &UserValues::handle},
    {9, 6, "Security    :", nullptr},
    {9, 19, {}, &UserValues::security},
    {10, 6, "Home Phone  :", nullptr},
    {10, 20, {}, &UserValues::homePhone},
    {10, 54, {}, &UserValues::dataPhone},
    {10, 40, "Data Phone  :", nullptr},
    {11, 6, "Address     :", nullptr},
    {11, 20, {}, &UserValues::address},
    {12, 6, "City:", nullptr},
    {12, 12, {}, &UserValues::city},
    {12, 38, "State:", nullptr},
    {12, 45, {}, &UserValues::state},
    {12, 55, "Zip:", nullptr},
    {12, 60, {}, &UserValues::zip},
    {13, 6, "Number of Calls:", nullptr},
    {13, 22, {}, &UserValues::calls},
    {14, 6, "Downloads:", nullptr},
    {14, 16, {}, &UserValues::downloads},
    {14, 25, "Uploads:", nullptr},
    {14, 33, {}, &UserValues::uploads},
    {14, 44, "Posts:", nullptr},
    {14, 50, {}, &UserValues::posts},
    {14, 58, "Credits:", nullptr},
    {14, 66, {}, &UserValues::credits},
};

// The card's frame: rows 4 to 19, box from column 4, shadow to column 78.
constexpr int kFrameTop = 4, kFrameLeft = 4, kFrameInner = 71;
constexpr int kFrameSideFirst = 5, kFrameBottom = 17;  // the sides end above the bottom

constexpr int kDoneRow = 23, kDoneCol = 1;
// The prompt starts at column 1, and its leading blanks move the text towards the middle. They
// count in the length from which RowEntry works out the entry column.
constexpr std::string_view kDonePrompt = "                            Hit return when done...";

// The printed lines, label immediately followed by the value.
struct PrintedPiece {
  std::string_view label;
  std::string UserValues::*value;
};
constexpr PrintedPiece kPrinted[] = {
    {"User Number    : ", &UserValues::userNumber}, {"Birthday:      : ", &UserValues::birthday},
    {"Name           : ", &UserValues::name},       {"Handle         : ", &UserValues::handle},
    {"Security       :", &UserValues::security},    {"Home Phone     : ", &UserValues::homePhone},
    {"Data Phone     : ", &UserValues::dataPhone},  {"Address        : ", &UserValues::address},
    {"City:          : ", &UserValues::city},       {"State:         : ", &UserValues::state},
    {"Zip:           : ", &UserValues::zip},        {"Number of Calls:", &UserValues::calls},
    {"Downloads      :", &UserValues::downloads},   {"Uploads        :", &UserValues::uploads},
    {"Posts          :", &UserValues::posts},       {"Credits        :", &UserValues::credits},
};

constexpr int kReadyRow = 20, kReadyCol = 19;
constexpr std::string_view kReadyPrompt = "Make sure Printer is Ready, then Hit ENTER";
constexpr std::string_view kFormFeed = "\f";

// The typed text is ignored; it is kept to the prompt's row so that nothing
// is left on the rows below when the prompt goes.
LineEntryOptions RowEntry(int col, std::string_view prompt) {
  const auto entryCol = static_cast<std::size_t>(col) + prompt.size() + 2;  // after "? "
  LineEntryOptions options{.questionMark = true, .stayOnRow = true};
  // The last column stays free. With 80 columns, the ready prompt's 42 characters at column 19 put
  // the entry at column 63 and allow 17 characters, up to column 79. The subtraction is unsigned,
  // so a prompt must end well before the right edge or the limit wraps to a huge number.
  options.maxLength = Screen::kCols - entryCol;
  return options;
}

// The box is 73 columns wide, two sides and 71 inside, from column 4 to 76. The shadow is one dark
// and one light cell in columns 77 and 78, and it begins one row below the top. The frame also
// paints the inside blue, so it must be drawn before the card's pieces.
void DrawFrame(Console& console) {
  const std::string rule = Repeated(kDoubleHorizontal, kFrameInner);
  console.WriteAt(kFrameTop, 1, kWhite, kBlack, Blanks(kFrameLeft - 1));
  console.SetColour(kWhite, kBlue);
  console.Write(kDoubleBarTopLeft + rule + kDoubleBarTopRight);
  for (int row = kFrameSideFirst; row <= kFrameBottom; ++row) {
    console.WriteAt(row, 1, kWhite, kBlack, Blanks(kFrameLeft - 1));
    console.SetColour(kWhite, kBlue);
    // The last pass draws the bottom rule instead of the sides but still gets its two shadow
    // cells.
    console.Write(row == kFrameBottom ? kDoubleBarBottomLeft + rule + kDoubleBarBottomRight
                                      : kThinVertical + Blanks(kFrameInner) + kThinVertical);
    console.SetColour(kDarkGrey, kBlack);
    console.Write(std::string(1, kFullBlock));
    console.SetColour(kLightGrey, kBlack);
    console.Write(std::string(1, kFullBlock));
  }
  // The two shadow rows begin at column 5, one to the right of the box: 73 dark cells and a light
  // one, then 74 light cells, both ending at column 78.
  console.WriteAt(kFrameBottom + 1, 1, kWhite, kBlack, Blanks(kFrameLeft));
  console.SetColour(kDarkGrey, kBlack);
  console.Write(Repeated(kFullBlock, 73));
  console.SetColour(kLightGrey, kBlack);
  console.Write(std::string(1, kFullBlock));
  console.WriteAt(kFrameBottom + 2, 1, kWhite, kBlack, Blanks(kFrameLeft));
  console.SetColour(kLightGrey, kBlack);
  console.Write(Repeated(kFullBlock, 74));
}

}  // namespace

// The screen is left blank, so the caller has to draw its own screen again.
void ViewUserRecord(Manager& manager) {
  Console& console = manager.console;
  console.SetColour(kWhite, kBlack);
  console.Clear();
  DrawFrame(console);
  UserValues values = ValuesOf(manager);
  for (const auto& piece : kCard) {
    if (piece.value == nullptr) {
      console.WriteAt(piece.row, piece.col, kWhite, kBlue, piece.label);
    } else {
      console.WriteAt(piece.row, piece.col, kYellow, kBlue, values.*piece.value);
      console.EndLine();
    }
  }
  console.SetColour(kYellow, kBlack);
  console.Locate(kDoneRow, kDoneCol);
  LineEntry(console, kDonePrompt, RowEntry(kDoneCol, kDonePrompt));
  console.SetColour(kWhite, kBlack);
  console.Clear();
}

void PrintUserRecord(Manager& manager) {
  Console& console = manager.console;
  console.SetColour(kYellow, kBlack);
  console.Locate(kReadyRow, kReadyCol);
  LineEntry(console, kReadyPrompt, RowEntry(kReadyCol, kReadyPrompt));
  UserValues values = ValuesOf(manager);
  // From the prompt's column to the right edge, 62 blanks on 80 columns, so that the typed text
  // goes with the prompt.
  const std::string unprompt = Blanks(Screen::kCols - kReadyCol + 1);
  try {
    // No form length is given, unlike for letters and card backs; the form feed after the last
    // line ends the page.
    manager.printer.NameJobs("user-record", std::nullopt);
    // The values are the user's own data: no control byte reaches the printer.
    for (const auto& piece : kPrinted)
      PrintLine(manager, std::string(piece.label) + BlankControlBytes(values.*piece.value));
    console.WriteAt(kReadyRow, kReadyCol, kWhite, kBlack, unprompt);
    // The form feed is sent as it is, because BlankControlBytes is meant to remove just such a
    // byte.
    PrintLine(manager, kFormFeed);
    EndPrintJob(manager);
  } catch (const PrintRunAbandoned&) {
    // An abandoned run ends here: the remaining lines are skipped, the prompt is wiped, and the
    // caller goes on as after a finished print. Other exceptions pass through.
    console.WriteAt(kReadyRow, kReadyCol, kWhite, kBlack, unprompt);
  }
}

}  // namespace quillet
