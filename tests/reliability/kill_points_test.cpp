// Which kill points a sweep leaves out: only those after which nothing but
// reads, terminal output and the process's own state changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/reliability/sweep.h"

namespace quillet::reliability {
namespace {

TracedCall Call(std::string name, std::vector<std::string> args, std::string returned = "0",
                std::string pid = "100") {
  TracedCall c;
  c.pid = std::move(pid);
  c.name = std::move(name);
  c.args = std::move(args);
  c.returned = std::move(returned);
  c.result = std::strtoll(c.returned.c_str(), nullptr, 10);
  return c;
}

TracedCall ReadOnlyOpen(const std::string& path) {
  return Call("openat", {"AT_FDCWD</w>", "\"" + path + "\"", "O_RDONLY|O_CLOEXEC"},
              "4<" + path + ">");
}

TracedCall TerminalWrite() { return Call("write", {"1</dev/pts/3>", "\"\\33[2J\"", "4"}, "4"); }

TEST(KillPoints, LeftOutOnlyAfterCallsThatChangeNothing) {
  ScratchRoot scratch("kill-points");
  const std::string file = (scratch.path() / "QLSET.CFG").string();
  const std::string fifo = (scratch.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<TracedCall> log = {
      Call("execve", {"\"/bin/qlet\"", "[\"qlet\"]", "0x0 /* 3 vars */"}),
      ReadOnlyOpen(file),  // openat 1: the first is always tried
      Call("read", {"4</w/QLSET.CFG>", "\"Pat\"...", "4096"}, "40"),
      TerminalWrite(),     // write 1
      ReadOnlyOpen(file),  // openat 2: alike 1
      Call("openat", {"AT_FDCWD</w>", "\"control.dat\"", "O_RDWR|O_CREAT|O_CLOEXEC", "0666"},
           "5</w/control.dat>"),  // openat 3: alike 2, as a kill comes before the call
      ReadOnlyOpen(file),         // openat 4: after a creating open
      Call("flock", {"3</w/quillet.lck>", "LOCK_EX|LOCK_NB"}),
      ReadOnlyOpen(file),                                            // openat 5: after the lock
      Call("write", {"5</w/control.dat>", "\"\\0\\0\"", "2"}, "2"),  // write 2
      ReadOnlyOpen(file),                                            // openat 6: after a file write
      ReadOnlyOpen(fifo),                                            // openat 7: alike 6
      ReadOnlyOpen(file),  // openat 8: after a FIFO's open
      Call("ioctl", {"0</dev/pts/3>", "TCSETS", "{c_iflag=0}"}),
      Call("rt_sigaction", {"SIGWINCH", "{sa_handler=0x1}", "NULL", "8"}),
      ReadOnlyOpen(file),  // openat 9: alike 8
      Call("openat", {"AT_FDCWD</w>", "\"NEWUSER.DAT\"", "O_RDONLY"}, "-1 ENOENT (No such file)"),
      ReadOnlyOpen(file),  // openat 11: alike 10
      Call("exit_group", {"0"}, "?"),
  };
  EXPECT_EQ(DistinctKillPoints(log, "openat"), (std::vector<int>{1, 4, 5, 6, 8}));
  EXPECT_EQ(DistinctKillPoints(log, "write"), (std::vector<int>{1, 2}));
  EXPECT_EQ(DistinctKillPoints(log, "fsync"), (std::vector<int>{}));

  // Another process's calls come in no fixed order with ours, and a shared
  // mapping's writes make no call: every point is tried.
  std::vector<TracedCall> twoProcesses = log;
  twoProcesses.insert(twoProcesses.begin() + 3, Call("read", {"0", "\"\"", "1"}, "0", "101"));
  EXPECT_EQ(DistinctKillPoints(twoProcesses, "openat").size(), 11u);
  std::vector<TracedCall> mapped = log;
  mapped.insert(mapped.begin() + 3,
                Call("mmap", {"NULL", "4096", "PROT_READ|PROT_WRITE", "MAP_SHARED", "5", "0"},
                     "0x7f0000000000"));
  EXPECT_EQ(DistinctKillPoints(mapped, "openat").size(), 11u);
}

TEST(KillPoints, WhatCountsAsAChange) {
  struct Case {
    TracedCall call;
    bool changes;
  };
  const Case cases[] = {
      {Call("fsync", {"4</w/control.dat>"}), true},
      {Call("rename", {"\"./.scratch\"", "\"control.dat\""}), true},
      {Call("mkdir", {"\"/w/BULLS\"", "0777"}), true},
      {Call("fchmod", {"4</w/.scratch>", "0644"}), true},
      {Call("clone", {"child_stack=NULL", "flags=SIGCHLD"}, "101"), true},
      {Call("pwrite64", {"1</dev/pts/3>", "\"x\"", "1", "0"}, "1"), true},
      {Call("write", {"1<pipe:[77]>", "\"x\"", "1"}, "1"), true},
      {Call("ioctl", {"4</w/QLPRINT.DAT>", "FICLONE", "5"}), true},
      {Call("fcntl", {"4</w/quillet.lck>", "F_SETLK", "{l_type=F_WRLCK}"}), true},
      {Call("fcntl", {"4</w/QLSET.CFG>", "F_SETFD", "FD_CLOEXEC"}), false},
      {Call("mmap", {"NULL", "8192", "PROT_READ", "MAP_PRIVATE|MAP_ANONYMOUS", "-1", "0"},
            "0x7f0000000000"),
       false},
      {Call("openat", {"AT_FDCWD</w>", "\"QLPRINT.DAT\"", "O_RDONLY|O_APPEND"},
            "4</w/QLPRINT.DAT>"),
       true},
      {Call("openat", {"AT_FDCWD</w>", "\"LPT1\"", "O_RDONLY"}, "4</dev/lp0>"), true},
      {Call("openat", {"AT_FDCWD</w>", "\"QLPRINT.DAT\""}, "4</w/QLPRINT.DAT>"), true},
      {Call("openat", {"AT_FDCWD</w>", "\"/w/BULLS\"", "O_RDONLY|O_DIRECTORY"}, "4</w/BULLS>"),
       false},
      {Call("lseek", {"4</w/QLPRINT.DAT>", "0", "SEEK_END"}, "621"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MayChangeFiles(c.call), c.changes) << c.call.name << " " << c.call.args.at(1);
}

}  // namespace
}  // namespace quillet::reliability
