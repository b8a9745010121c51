// The terminal and the locale: the full-screen programs refuse a terminal
// they cannot draw on, and every program sends a terminal the character set
// its locale (or QUILLET_CHARSET) names.
#include <gtest/gtest.h>

#include "tests/e2e/fixture.h"

namespace quillet::e2e {
namespace {

using namespace std::chrono_literals;

// One environment in which a program must give up: the variables in env are set, those in unset
// are removed, and the run must end with status after writing says behind the program's name and a
// colon.
struct Refusal {
  std::string what;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
  int status;
  std::string says;
};

class LocaleTest : public E2eTest {};

TEST_F(LocaleTest, TheFullScreenProgramsRefuseATerminalTheyCannotDrawOnAndTouchNothing) {
  const Refusal cases[] = {
      {"TERM unset",
       {},
       {"TERM"},
       1,
       "TERM is unset: the full screen needs a terminal named in TERM"},
      {"TERM empty",
       {{"TERM", ""}},
       {},
       1,
       "TERM is empty: the full screen needs a terminal named in TERM"},
      {"TERM dumb",
       {{"TERM", "dumb"}},
       {},
       1,
       "TERM=dumb cannot show the full screen: it needs cursor addressing"},
      {"LANG=C",
       {{"LANG", "C"}},
       {"LC_ALL", "LC_CTYPE"},
       1,
       "the locale's character set is ANSI_X3.4-1968, not UTF-8: set LANG or LC_ALL to a UTF-8 "
       "locale (such as C.UTF-8), or QUILLET_CHARSET=cp437 for a terminal that shows code page "
       "437"},
      {"QUILLET_CHARSET=bad",
       {{"QUILLET_CHARSET", "latin1"}},
       {},
       64,
       "QUILLET_CHARSET=latin1 is neither utf-8 nor cp437"},
  };
  for (const std::string program : {"qlet", "qletinit"}) {
    for (const Refusal& c : cases) {
      // Subtracting the array's start from the address of c gives the case's index, so the
      // directories run from qlet-0 to qletinit-4. Each run has a directory of its own, so a file
      // found there at the end can only come from that run.
      const fs::path work = dir_.path() / (program + "-" + std::to_string(&c - cases));
      fs::create_directories(work);
      PtySession::Options options = ProgramIn(program, work);
      options.env = c.env;
      options.unset = c.unset;
      PtySession session(options);
      EXPECT_EQ(session.WaitExit(), c.status) << program << ", " << c.what;
      session.Settle();
      // The whole output is compared, not searched: a screen clear or cursor sequence sent before
      // the refusal would fail here, as would a second line of text.
      EXPECT_EQ(session.Output(), program + ": " + c.says + "\r\n") << program << ", " << c.what;
      EXPECT_TRUE(fs::is_empty(work)) << program << ", " << c.what;
    }
  }
}

TEST_F(LocaleTest, Cp437SendsTheBytesAsTheyAreAndControlBytesAsLookAlikes) {
  // A full block, a smiling face (0x01), a house (0x7F) and a box line.
  WriteFileBytes("page.ans", "\xDB\x01\x7F\xC4\r\n");
  PtySession::Options options = ProgramIn("qlview");
  options.args = {"--plain", "page.ans"};
  options.env = {{"QUILLET_CHARSET", "CP437"}};
  PtySession session(options);
  EXPECT_EQ(session.WaitExit(), 0);
  session.Settle();
  // 0xDB and 0xC4 pass unchanged, while 0x01 becomes o and 0x7F becomes ^, so that the terminal
  // gets a printable character in place of a control byte.
  EXPECT_EQ(session.Output(), "\xDBo^\xC4\r\n");

  // The same page in UTF-8, and in the C locale no bytes at all.
  options.env = {};
  PtySession utf8(options);
  EXPECT_EQ(utf8.WaitExit(), 0);
  utf8.Settle();
  // Here each page byte becomes the character that code page 437 shows for it: 0xDB is U+2588,
  // 0x01 U+263A, 0x7F U+2302 and 0xC4 U+2500.
  EXPECT_EQ(utf8.Output(), "\u2588\u263A\u2302\u2500\r\n");
  options.env = {{"LC_ALL", "C"}};
  PtySession plainC(options);
  EXPECT_EQ(plainC.WaitExit(), 1);
  plainC.Settle();
  EXPECT_NE(plainC.Output().find("qlview: the locale's character set is ANSI_X3.4-1968, not UTF-8: "
                                 "set LANG or LC_ALL"),
            std::string::npos)
      << plainC.Output();
}

TEST_F(LocaleTest, QletinitInCp437SendsNoUtf8AndNoControlBytesButItsOwnSequences) {
  PtySession::Options options = ProgramIn("qletinit");
  options.env = {{"QUILLET_CHARSET", "cp437"}};
  PtySession session(options);
  session.Settle(300ms);
  session.SendKey(PtyKey::kEsc);
  session.WaitExit();
  const std::string& out = session.Output();
  // The box characters U+2500 to U+253F all begin with the bytes E2 94 in UTF-8, so one search
  // covers them.
  EXPECT_EQ(out.find("\xE2\x94"), std::string::npos);  // no UTF-8 box glyph
  // Records whether a byte from the upper half was seen; without it a screen drawn in plain ASCII
  // would pass the other checks.
  bool high = false;
  // The loop variable is unsigned because a plain char may be signed: 0xC4 would then be negative
  // and fail both comparisons.
  for (unsigned char c : out) {
    high = high || c >= 0x80;
    EXPECT_TRUE(c >= 0x20 || c == 0x1B || c == '\r' || c == '\n') << int(c);
  }
  EXPECT_TRUE(high) << "no CP437 byte was sent";
}

// As ls and grep read them: NO_COLOR, or a TERM unset, empty or dumb, means
// no colour unless it is asked for.
TEST_F(LocaleTest, NoColorOrADumbTerminalTakesTheColoursOutOfQlviewUnlessTheyAreAskedFor) {
  WriteFileBytes("page.ans", "\x1b[1;31mRED\r\n");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;
    bool coloured;  // without --color=always
  } cases[] = {{"a terminal named", {}, {}, true},
               {"NO_COLOR=1", {{"NO_COLOR", "1"}}, {}, false},
               {"TERM unset", {}, {"TERM"}, false},
               {"TERM empty", {{"TERM", ""}}, {}, false},
               {"TERM=dumb", {{"TERM", "dumb"}}, {}, false}};
  for (const Case& c : cases) {
    for (const bool always : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (always ? ", --color=always" : ""));
      PtySession::Options options = ProgramIn("qlview");
      options.args = {"page.ans"};
      if (always) options.args.insert(options.args.begin(), "--color=always");
      options.env = c.env;
      options.unset = c.unset;
      PtySession session(options);
      EXPECT_EQ(session.WaitExit(), 0);
      session.Settle();
      // With --color=always an escape byte must appear in all five environments; without it, only
      // in the first, which changes nothing. NO_COLOR=1 thus expects false, then true.
      EXPECT_EQ(session.Output().find('\x1b') != std::string::npos, always || c.coloured)
          << session.Output();
      // The text has to survive in both modes, so an empty output cannot pass as an uncoloured
      // one.
      EXPECT_NE(session.Output().find("RED"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quillet::e2e
