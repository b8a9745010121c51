/*
 * Drives the Vaded-Ede scan with scripted keys and checks where it stops, what the screen shows
 * there and what it leaves behind. The usual test writes a user file, types the search text, lets
 * StopRecorder answer at the stops, runs RolloDex and compares the record numbers seen. The
 * recorder works through console.onEmpty, so it must be built before the run and outlive it; keys
 * typed beforehand are used up before the hook is asked. The matching rule is also tested
 * directly, with neither console nor file.
 */
#include "manager/rollodex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files/work_lock.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/lock_holder.h"

namespace quillet::testing {
namespace {

using VadedEde = ManagerTest;

// One stop of the scan: the record number shown and the screen at the prompt.
struct Stop {
  // Kept as shown, with the blank in front: record 5 is " 5".
  std::string number;
  // A copy taken at the stop, because the live screen has moved on by the time a test looks.
  Screen screen;
};

// Runs the Vaded-Ede with `search` typed, then at each stop the keys of
// `keysAtStops` in turn; returns the stops seen. A stop past the last key
// list ends the run with "out of keys".
class StopRecorder {
 public:
  // The hook captures `this`, so the recorder must stay where it was built: in a copy, the hook
  // would still fill the first object.
  StopRecorder(WatchedConsole& console, std::vector<KeyScript> keysAtStops)
      : keys_(std::move(keysAtStops)) {
    console.onEmpty = [this](ScriptedConsole& c) {
      const std::string found = c.screen().TextAt(12, 14, 8);
      if (found != "Found # ") return;  // a prompt of the work at a stop
      std::string number = c.screen().TextAt(12, 22, 6);
      // The comma must fall within the six columns read: " 5, wh" is cut to " 5", and a blank with
      // four digits just fits. Without a comma, find gives npos and erase throws.
      number.erase(number.find(','));
      stops.push_back({number, c.screen()});
      // A list is queued whole, so its later keys answer the prompts of the work begun at this
      // stop: {"V", "\r"} starts the view and then leaves it.
      if (next_ < keys_.size()) c.Queue(keys_[next_++]);
    };
  }
  std::vector<std::string> Numbers() const {
    std::vector<std::string> out;
    for (const auto& stop : stops) out.push_back(stop.number);
    return out;
  }
  std::vector<Stop> stops;

 private:
  std::vector<KeyScript> keys_;
  std::size_t next_ = 0;
};

// The order of the pairs gives the record numbers, counted from 1; a pair of empty strings makes a
// blank user.
std::vector<BbsUserRecord> Users(
    std::initializer_list<std::pair<const char*, const char*>> namesAndHandles) {
  std::vector<BbsUserRecord> users;
  for (const auto& [name, handle] : namesAndHandles) users.push_back(SampleUser(name, handle));
  return users;
}

TEST_F(VadedEde, SearchScreen) {
  EXPECT_THROW(RolloDex(manager), OutOfKeys);  // waiting for the search text
  EXPECT_EQ(ShownRowTrimmed(screen(), 4),
            std::string(17, ' ') + "Enter Full or Partial Text of Name or Handle");
  EXPECT_EQ(ShownRowTrimmed(screen(), 6), std::string(18, ' ') + "╒" + Repeat("═", 40) + "╕");
  EXPECT_EQ(ShownRowTrimmed(screen(), 7), std::string(18, ' ') + "│:" + std::string(39, ' ') + "│");
  EXPECT_EQ(ShownRowTrimmed(screen(), 8), std::string(18, ' ') + "╘" + Repeat("═", 40) + "╛");
  EXPECT_EQ(ColourRuns(screen(), 6), "1-18:15/0 19-60:15/1 61-80:15/0");
  EXPECT_EQ(ColourRuns(screen(), 7), "1-18:15/0 19:15/1 20-59:0/7 60:15/1 61-80:15/0");
  EXPECT_EQ(screen().CursorRow(), 7);
  // The colon stands in column 20, so the first typed character goes to 21.
  EXPECT_EQ(screen().CursorCol(), 21);
}

TEST_F(VadedEde, SearchTextEchoesInTheFieldAndStaysInside) {
  // The field is columns 20-59: the colon and 39 characters. Of the 52 typed, "ab" and 37 x's fit,
  // and the border in column 60 must survive.
  console.Type("ab" + std::string(50, 'x'));
  EXPECT_THROW(RolloDex(manager), OutOfKeys);
  EXPECT_EQ(screen().TextAt(7, 20, 41), ":ab" + std::string(37, 'x') + "\xB3");
  EXPECT_EQ(ColourRuns(screen(), 7, 20, 59), "20-59:0/7");
}

TEST_F(VadedEde, FoundLineAndActionLine) {
  // Only the fifth user contains "ann", so the scan must pass four records before its single stop.
  // The blanks around this name and handle must not reach the found line.
  WriteUserFile(Users({{"Zed", "z"},
                       {"Zoe", "zz"},
                       {"Zack", "zzz"},
                       {"Zora", "zzzz"},
                       {"  Ann Lee  ", " annie "}}));
  console.Type("ann\r");
  // With no key lists the first stop is recorded and the run then ends there, which leaves the
  // manager's state as it was at the prompt.
  StopRecorder recorder(console, {});
  EXPECT_THROW(RolloDex(manager), OutOfKeys);
  ASSERT_EQ(recorder.stops.size(), 1u);
  const Screen& shown = recorder.stops[0].screen;
  const std::string found = "Found #  5, who is: Ann Lee, Alias: annie";
  EXPECT_EQ(ShownRowTrimmed(shown, 12), std::string(13, ' ') + found);
  // The values stand out from their labels: "Found # " fills 14-21, the number 22-23, the name
  // 34-40 and the alias 50-54. The text is 41 characters long, so it ends in column 13 + 41 = 54.
  EXPECT_EQ(ColourRuns(shown, 12, 14, 13 + static_cast<int>(found.size())),
            "14-21:15/0 22-23:10/0 24-33:15/0 34-40:10/0 41-49:15/0 50-54:10/0");
  EXPECT_EQ(ShownRow(shown, 14),
            "  Action: [B]atch, [P]rint, [V]iew [Q]uit, [Space-Bar Forwards - Backwards [ ]  ");
  EXPECT_EQ(ColourRuns(shown, 14, 1, 79),
            "1-11:15/0 12:14/0 13-20:15/0 21:14/0 22-29:15/0 30:14/0 31-36:15/0 37:14/0 "
            "38-44:15/0 45-53:14/0 54-62:15/0 63-65:14/0 66-79:15/0");
  // A stop also leaves the user it shows in the manager, both as the number and as a ready batch
  // record.
  EXPECT_EQ(manager.currentUserNumber, 5);
  EXPECT_EQ(manager.currentBatch, MakeBatchRecord(manager.currentUser, 5));
}

struct MatchCase {
  const char* search;  // as typed
  const char* name;
  const char* handle;
  std::int32_t recordNumber;
  bool matches;
};

class Matching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Matching, NameHandleOrUserNumber) {
  const MatchCase& c = GetParam();
  BbsUserRecord user = SampleUser(c.name, c.handle);
  std::string search = c.search;
  // RolloDexMatches is handed text already in capitals, so the test folds it first, letters a-z
  // only: "lee" becomes "LEE", while digits and blanks stay.
  for (char& ch : search)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  EXPECT_EQ(RolloDexMatches(user, MakeBatchRecord(user, c.recordNumber), search), c.matches);
}

// Names and handles match on any part, but the user number only as a whole: "17" finds user 17 and
// not 170. The number compared has at most four digits, so user 12345 is found by "1234" and
// missed by "12345".
INSTANTIATE_TEST_SUITE_P(
    Rules, Matching,
    ::testing::Values(
        MatchCase{"lee", "ANN LEE", "x", 1, true},       // case folded
        MatchCase{"nni", "Ann Lee", "Mannix", 1, true},  // inside a word of the handle
        MatchCase{"ann lee", "  Ann Lee   ", "x", 1, true},
        MatchCase{" ann", "Ann Lee", "x", 1, false},  // the stored blanks are trimmed
        MatchCase{"bob", "Ann Lee", "annie", 1, false},
        MatchCase{"", "Ann Lee", "", 1, true},  // empty text: any name
        MatchCase{"", "", "annie", 1, true},
        MatchCase{"", "", "", 1, false},                // but not a blank user
        MatchCase{"17", "Ann Lee", "annie", 17, true},  // the user number
        MatchCase{"17", "Ann Lee", "annie", 170, false},
        MatchCase{"17", "Ann Lee", "annie17", 3, true},      // digits in the handle
        MatchCase{"1234", "Ann Lee", "annie", 12345, true},  // five digits are cut to four
        MatchCase{"12345", "Ann Lee", "annie", 12345, false}),
    [](const ::testing::TestParamInfo<MatchCase>& p) {
      // The index counts from 0, so the first row of the table is named case_1_matches.
      return "case_" + std::to_string(p.index + 1) + (p.param.matches ? "_matches" : "_misses");
    });

// The empty search accepts any user with a name or handle, so blank record 2 is passed over
// without a stop. The third space steps beyond record 4 and brings up the end message.
TEST_F(VadedEde, SpaceGoesForwardToTheEndMessage) {
  WriteUserFile(Users({{"Ann", "a"}, {"", ""}, {"Bob", "b"}, {"Cy", "c"}}));
  console.Type("\r");
  StopRecorder recorder(console, {{" "}, {" "}, {" "}});
  RolloDex(manager);
  EXPECT_EQ(recorder.Numbers(), (std::vector<std::string>{" 1", " 3", " 4"}));
  ASSERT_FALSE(console.pauses.empty());
  // The message is wiped before RolloDex returns, so it can only be read from the screen kept at
  // the pause.
  const Screen& end = console.pauses.back();
  EXPECT_EQ(ShownRowTrimmed(end, 23), std::string(26, ' ') + "End of File Reached...");
  EXPECT_EQ(ColourRuns(end, 23, 27, 48), "27-48:14/0");
  EXPECT_EQ(ShownRowTrimmed(end, 12), "");  // the found line went after the last key
  EXPECT_EQ(ShownRowTrimmed(screen(), 23), "");
  EXPECT_EQ(console.Elapsed(), std::chrono::seconds(2));
}

struct StepCase {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* title;
  std::vector<std::pair<const char*, const char*>> users;
  const char* search;
  std::vector<KeyScript> keys;
  std::vector<std::string> stops;
};

// ManagerTest already is a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Stepping : public ManagerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Stepping, BackwardStepAndWrap) {
  const StepCase& c = GetParam();
  std::vector<BbsUserRecord> users;
  for (const auto& [name, handle] : c.users) users.push_back(SampleUser(name, handle));
  WriteUserFile(users);
  console.Type(std::string(c.search) + "\r");
  StopRecorder recorder(console, c.keys);
  RolloDex(manager);
  EXPECT_EQ(recorder.Numbers(), c.stops);
  // In these cases the keys lead past the last record, so the run has to finish with the end
  // message and not for want of keys.
  EXPECT_EQ(ShownRowTrimmed(console.pauses.back(), 23),
            std::string(26, ' ') + "End of File Reached...");
}

// A backward step goes back one record, not one match, and the scan then looks forward again:
// searching "bob" from record 3, "-" lands on Ann at 2, which fails, and 3 is shown again. From
// record 1 the step wraps to the last record; if that one fails too, as Cy does for "ann", the
// scan runs off the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stepping,
    ::testing::Values(StepCase{"BackOneRecordWhenAllMatch",
                               {{"Ann", "a"}, {"Bob", "b"}, {"Cy", "c"}, {"Di", "d"}},
                               "",
                               {{" "}, {" "}, {"-"}, {"-"}, {" "}, {" "}, {" "}, {" "}},
                               {" 1", " 2", " 3", " 2", " 1", " 2", " 3", " 4"}},
                      StepCase{"BackOverANonMatchShowsTheSameRecordAgain",
                               {{"Bob", "a"}, {"Ann", "b"}, {"Bobby", "c"}},
                               "bob",
                               {{" "}, {"-"}, {" "}},
                               {" 1", " 3", " 3"}},
                      StepCase{"BackAtRecordOneWrapsToTheLast",
                               {{"Ann", "a"}, {"Bob", "b"}, {"Cy", "c"}},
                               "",
                               {{"-"}, {" "}},
                               {" 1", " 3"}},
                      StepCase{"WrapToANonMatchEndsTheScan",
                               {{"Ann", "a"}, {"Bob", "b"}, {"Cy", "c"}},
                               "ann",
                               {{"-"}},
                               {" 1"}},
                      StepCase{"OtherKeysAreIgnoredAtAStop",
                               {{"Ann", "a"}, {"Bob", "b"}},
                               "",
                               {{"x1\r", Key::Extended(kScanF1), " "}, {" "}},
                               {" 1", " 2"}}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return std::string(param.param.title); });

TEST_F(VadedEde, QuitReturnsWithoutTheEndMessage) {
  WriteUserFile(Users({{"Ann", "a"}, {"Bob", "b"}}));
  console.Type("\r");
  StopRecorder recorder(console, {{"Q"}});
  RolloDex(manager);
  EXPECT_EQ(recorder.Numbers(), (std::vector<std::string>{" 1"}));
  // Leaving by Q must show no message at any pause, and the clock must not have moved.
  for (const Screen& paused : console.pauses) EXPECT_EQ(ShownRowTrimmed(paused, 23), "");
  EXPECT_EQ(console.Elapsed(), std::chrono::milliseconds(0));
}

TEST_F(VadedEde, MissingUserFileEndsAtOnceAndIsNotCreated) {
  console.Type("ann\r");
  RolloDex(manager);
  ASSERT_FALSE(console.pauses.empty());
  EXPECT_EQ(ShownRowTrimmed(console.pauses.back(), 23),
            std::string(26, ' ') + "End of File Reached...");
  // Looking for users must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(kUserCopyFile.text()));
}

TEST_F(VadedEde, ReadsUnderTheLockAndWaitsForKeysWithoutIt) {
  WriteUserFile(Users({{"Ann", "a"}, {"Bob", "b"}}));
  console.Type("\r");
  std::vector<bool> heldAtStops;
  // The hook runs while the scan waits for a key, which is the moment the lock must be free for
  // other programs. The space it types leads on to the next stop.
  console.onEmpty = [&](ScriptedConsole& c) {
    if (c.screen().TextAt(12, 14, 8) != "Found # ") return;
    heldAtStops.push_back(WorkLockHeld());
    c.Type(" ");
  };
  RolloDex(manager);
  EXPECT_EQ(heldAtStops, (std::vector<bool>{false, false}));
  EXPECT_FALSE(WorkLockHeld());

  // Another program holding the lock (a night copying qletdata.dat) keeps
  // the scan from reading: with no wait allowed, it gives up before a stop.
  const pid_t holder = HoldLockInChild("qlbull");
  ::setenv("QUILLET_LOCK_WAIT", "0", 1);
  // The same hook serves the second run, so the two earlier entries must go before the list can
  // show that no stop was reached.
  heldAtStops.clear();
  console.Type("\r");
  EXPECT_THROW(RolloDex(manager), WorkLockTimeout);
  ::unsetenv("QUILLET_LOCK_WAIT");
  EXPECT_TRUE(heldAtStops.empty());
  KillChild(holder);
}

TEST_F(VadedEde, TrailingPartOfARecordIsNotRead) {
  WriteUserFile(Users({{"Ann", "a"}}));
  // The empty search accepts any name, so a partial record taken for a user could appear as a
  // second stop.
  WriteFileBytes(kUserCopyFile.str(), ReadFileBytes(kUserCopyFile.str()) + std::string(500, 'B'));
  console.Type("\r");
  StopRecorder recorder(console, {{" "}});
  RolloDex(manager);
  EXPECT_EQ(recorder.Numbers(), (std::vector<std::string>{" 1"}));
}

TEST_F(VadedEde, AfterAViewTheNextStopStandsOnABlankScreen) {
  WriteUserFile(Users({{"Ann", "a"}, {"Bob", "b"}}));
  console.Type("\r");
  // The Enter ends the view, and the scan goes on to record 2 without a space being typed.
  StopRecorder recorder(console, {{"V", "\r"}, {" "}});
  RolloDex(manager);
  ASSERT_EQ(recorder.Numbers(), (std::vector<std::string>{" 1", " 2"}));
  const Screen& second = recorder.stops[1].screen;
  for (int row = 1; row <= Screen::kRows; ++row) {
    // Only the found line and the action line may be there; anything else would be left over from
    // the view.
    if (row == 12 || row == 14) continue;
    EXPECT_EQ(ShownRowTrimmed(second, row), "") << row;
  }
}

TEST_F(VadedEde, BatchAddsTheUserAndTheScanGoesOn) {
  WriteUserFile(Users({{"Ann", "a"}, {"Bob", "b"}}));
  console.Type("\r");
  // The "l" answers the batch prompt and sends the record to the phone book. Lower-case keys work
  // at both prompts.
  StopRecorder recorder(console, {{"b", "l"}, {" "}});
  RolloDex(manager);
  EXPECT_EQ(recorder.Numbers(), (std::vector<std::string>{" 1", " 2"}));
  const auto phone = ReadBatchRecords(kPhoneBook.text());
  ASSERT_EQ(phone.size(), 1u);
  EXPECT_EQ(phone[0], MakeBatchRecord(SampleUser("Ann", "a"), 1));
}

TEST_F(VadedEde, PrintSendsTheUserAndTheScanGoesOn) {
  WriteUserFile(Users({{"Ann", "a"}, {"Bob", "b"}}));
  console.Type("\r");
  // The Enter answers the prompt that printing puts up; the space is left for the stop at record
  // 2.
  StopRecorder recorder(console, {{"p", "\r"}, {" "}});
  RolloDex(manager);
  EXPECT_EQ(recorder.Numbers(), (std::vector<std::string>{" 1", " 2"}));
  ASSERT_FALSE(printer.Lines().empty());
  EXPECT_EQ(printer.Lines()[0], "User Number    : 1");
}

}  // namespace
}  // namespace quillet::testing
