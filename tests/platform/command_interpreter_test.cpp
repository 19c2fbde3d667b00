// The sysop's command interpreter on a pseudo-terminal: which program, what
// it inherits, whether it started, and the terminal's foreground.
#include "command_interpreter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_directory.h"
#include "shell_word.h"

namespace {

class CommandInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  std::string Script(const std::string& body) {
    const std::string path = dir_.Write("interpreter.sh", "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  ScratchDirectory dir_;
  int master_ = -1, slave_ = -1;
};

TEST_F(CommandInterpreterTest, TheProgramIsComspecElseShellElseBinSh) {
  struct Case {
    const char* comspec;
    const char* shell;
    const char* expected;
  };
  const Case cases[] = {
      {"/opt/dos/command", "/bin/bash", "/opt/dos/command"},
      {"", "/bin/bash", "/bin/bash"},
      {nullptr, "/bin/zsh", "/bin/zsh"},
      {nullptr, "", "/bin/sh"},
      {nullptr, nullptr, "/bin/sh"},
  };
  const char* savedComspec = std::getenv("COMSPEC");
  const char* savedShell = std::getenv("SHELL");
  const std::string comspecBefore = savedComspec ? savedComspec : "";
  const std::string shellBefore = savedShell ? savedShell : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    c.comspec ? setenv("COMSPEC", c.comspec, 1) : unsetenv("COMSPEC");
    c.shell ? setenv("SHELL", c.shell, 1) : unsetenv("SHELL");
    EXPECT_EQ(CommandInterpreterPath(), c.expected);
  }
  savedComspec ? setenv("COMSPEC", comspecBefore.c_str(), 1) : unsetenv("COMSPEC");
  savedShell ? setenv("SHELL", shellBefore.c_str(), 1) : unsetenv("SHELL");
}

// The interpreter runs on the terminal with no arguments, and none of the
// door's other descriptors (the caller's socket) goes along.
TEST_F(CommandInterpreterTest, RunsOnTheTerminalWithNothingElseInherited) {
  int caller[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);  // inheritable, as fd:N is
  const std::string out = ShellWord(dir_ / "out");
  const std::string script = Script(
      "echo \"args=$#\" > " + out + "\n"
      "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo terminal >> " + out + "\n"
      "[ -e /proc/$$/fd/" + std::to_string(caller[1]) + " ] && echo caller >> " + out + "\n"
      "exit 3\n");
  EXPECT_TRUE(RunCommandInterpreter(script, slave_));  // its exit status does not matter
  EXPECT_EQ(dir_.Read("out"), "args=0\nterminal\n");
  close(caller[0]);
  close(caller[1]);
}

TEST_F(CommandInterpreterTest, AProgramThatCannotStartIsReported) {
  const std::string plain = dir_.Write("plain.txt", "not a program\n");
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(RunCommandInterpreter(dir_ / "missing", slave_));
  EXPECT_FALSE(RunCommandInterpreter(plain, slave_));
  EXPECT_FALSE(RunCommandInterpreter("", slave_));
  EXPECT_FALSE(RunCommandInterpreter(Script("exit 0\n"), -1));  // headless: no terminal
  EXPECT_FALSE(RunCommandInterpreter(Script("exit 0\n"), dir_ / "no-such-tty"));
}

// On the door's own controlling terminal the interpreter is the foreground
// job while it runs (Ctrl-C and Ctrl-Z reach it alone), and the door has
// the terminal back afterwards.
TEST_F(CommandInterpreterTest, OnTheControllingTerminalItIsTheForegroundJob) {
  const std::string out = ShellWord(dir_ / "out");
  const std::string script = Script(
      "read -r pid comm state ppid pgrp session tty tpgid rest < /proc/$$/stat\n"
      "[ \"$pgrp\" = \"$$\" ] && [ \"$tpgid\" = \"$pgrp\" ] && echo foreground > " + out + "\n");
  EXPECT_EXIT(
      {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        const bool started = RunCommandInterpreter(script, slave_);
        std::exit(started && tcgetpgrp(slave_) == getpgrp() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir_.Read("out"), "foreground\n");
}

}  // namespace
