// What the printing tests share: keys handed to the manager a step at a
// time, batch records with every printed field set, and printer output
// compared whole, CR LF included.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/manager/manager_fixture.h"

namespace quillet::testing {

// One step of a script: what is queued when the procedure next reads a key
// and finds none. The printing loops only look for a key, so they never take
// a step: keys meant for a later prompt are not seen as an abort.
using Step = std::function<void(ScriptedConsole&)>;

inline Step Keys(std::string text) {
  return [text](ScriptedConsole& c) { c.Type(text); };
}

// `text`, then `polls` looks that find no key, then `abortKey` waiting.
inline Step KeysThenAbort(std::string text, int polls, std::string abortKey = "x") {
  return [=](ScriptedConsole& c) {
    c.Type(text);
    c.Idle(polls);
    c.Type(abortKey);
  };
}

inline BatchRecord Person(std::string_view number, std::string_view name, std::string_view handle,
                          std::int16_t security = 10) {
  BatchRecord r;
  r.UserNumber.Assign(number);
  r.Name.Assign(name);
  r.Handle.Assign(handle);
  r.Security = security;
  r.HomePhone.Assign("513-555-0101");
  r.DataPhone.Assign("513-555-0199");
  r.Address.Assign("40 Oak Avenue");
  r.City.Assign("Dayton");
  r.State.Assign("OH");
  r.Zip.Assign("45402");
  r.BirthdayText.Assign("05-12-70");
  r.Mark.Assign("P");
  return r;
}

inline std::string Pad(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width < out.size() ? out.size() : width, ' ');
  return out;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

inline void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

inline std::vector<std::string> EmptyLines(int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count));
}

inline std::string Marks(std::string_view file) {
  std::string marks;
  for (const auto& r : ReadBatchRecords(file)) marks += r.Mark.Str();
  return marks;
}

class PrintTest : public ManagerTest {
 protected:
  PrintTest() {
    manager.settings.BbsName = "Quill Board";
    manager.settings.BbsAddress = "1 Main St";
    manager.settings.BbsCity = "Dayton";
    manager.settings.BbsState = "OH";
    manager.settings.BbsZip = "45402";
  }

  void Script(std::vector<Step> steps) {
    auto queue = std::make_shared<std::deque<Step>>(steps.begin(), steps.end());
    console.onEmpty = [queue](ScriptedConsole& c) {
      if (queue->empty()) return;
      Step next = std::move(queue->front());
      queue->pop_front();
      next(c);
    };
  }

  // The whole output, line by line for a readable failure, then byte for byte.
  void ExpectPrinted(const std::vector<std::string>& lines) {
    EXPECT_EQ(printer.Lines(), lines);
    EXPECT_EQ(printer.Output(), JoinLines(lines));
  }
};

}  // namespace quillet::testing
