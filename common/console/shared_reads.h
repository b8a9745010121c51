// The entries of what several programs read alike, so each help says them in
// the same words: the DOS drives, the lock's wait and the full screen's
// terminal.
#pragma once

#include "common/console/command_line.h"
#include "common/files/work_lock.h"

namespace quillet {

inline constexpr HelpEntry kDriveEntry = {
    "QUILLET_DRIVE_C", "the directory that stands for DOS drive C: (any letter)"};
inline constexpr HelpEntry kLockWaitEntry = {
    "QUILLET_LOCK_WAIT",
    "seconds to wait for quillet.lck while another program\n"
    "holds it",
    &kLockWaitSetting};

// The full-screen programs (qlet, qletinit).
inline constexpr HelpEntry kScreenCharsetEntry = {
    "QUILLET_CHARSET",
    "what the terminal is sent: utf-8 or cp437 (the code\n"
    "page 437 bytes as they are); unset, the locale decides"};
inline constexpr HelpEntry kScreenLocaleEntry = {
    "LC_ALL, LC_CTYPE, LANG",
    "the locale: the screens are sent in UTF-8 where its\n"
    "character set is UTF-8; any other is refused"};
inline constexpr HelpEntry kScreenTermEntry = {"TERM",
                                               "the terminal; unset, empty or dumb is refused"};
inline constexpr HelpEntry kScreenNoColourEntry = {"NO_COLOR",
                                                   "not followed: the screens keep their colours"};

}  // namespace quillet
