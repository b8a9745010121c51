// A small BBS and working directory on which QLBULL runs a whole night with
// every step on: 24 users of whom 4 are new since the last check, batch
// files holding records marked "D", and last night's bulletins in place.
#pragma once

#include <string>
#include <vector>

#include "tests/reliability/sweep.h"

namespace quillet::reliability {

inline constexpr int kNightUsers = 24;
inline constexpr int kCheckedUsers = 20;

struct NightPaths {
  fs::path root;   // everything the night touches
  fs::path work;   // the working directory
  fs::path data;   // the BBS data directory, C:\DATA
  fs::path bulls;  // the bulletin directory, C:\BULLS
};

NightPaths NightLayout(const fs::path& root);

// The user records of the sample BBS, in file order.
std::vector<UserFields> NightUsers(int count = kNightUsers);

// The tree before the night, relative to the root.
Tree NightBefore(int users = kNightUsers);

// The fifteen lines of the bulletin settings file, every step on.
std::vector<std::string> NightSettingsLines();

// qlbull run in the working directory on night.cfg.
RunSpec NightRun(const NightPaths& paths);

// The writing system calls a night makes, each of them swept.
const std::vector<std::string>& NightCalls();

// The whole scenario: the tree before, the run, and the states a clean
// night passes through (detection, bulletins, pack, trim), found by running
// the night with the later steps switched off. The end state must show the
// night's work (10 users appended, bulletins written); otherwise the
// returned scenario has no waypoints and `problem` says why.
Scenario NightScenario(const NightPaths& paths, std::string& problem,
                       const Tree& before = NightBefore());

}  // namespace quillet::reliability
