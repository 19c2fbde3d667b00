// README's part for sysops, followed as a new user would: every ```sh block
// in its order in one shell session, with a fresh home directory; HxSetup,
// the demo and the door on the sysop's own system in a real 80 x 25
// terminal, with the keys the text names; then the BBS's side: each
// wrapper script run for a call as its kind of BBS runs it (a pty on
// standard input and output, a socket descriptor, a TCP port the wrapper
// connects to, a serial line), with drop files in lower case and an
// environment without $HOME, the caller seeing the compiled quote, the
// listed birthday, the greeting and the news, and a broken call leaving its
// reason in the log; then the crontab line run the next night. When README
// and the programs drift apart, this fails.
//
// README's commands run in a copy of the tree, as in a fresh clone, with a
// build/ of the copy's own: the tree's build/, whose programs the other
// tests run at the same time, is never rebuilt under them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_run.h"
#include "prompts.h"
#include "pty_caller.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

struct Block {
  std::string Kind;  // the fence's info word: sh, crontab, text ...
  std::string Text;
  size_t Line;       // of the opening fence, for messages
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& SysopPart() {
  static const std::string part = [] {
    std::string readme = ReadFile(HX_SOURCE_DIR "/README.md");
    size_t start = readme.find("\n## For sysops");
    return start == std::string::npos ? std::string() : readme.substr(start);
  }();
  return part;
}

std::vector<Block> Blocks() {
  std::vector<Block> blocks;
  std::istringstream in(SysopPart());
  std::string line;
  size_t number = 0;
  Block* open = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (line.starts_with("```")) {
      if (open == nullptr) {
        blocks.push_back({line.substr(3), "", number});
        open = &blocks.back();
      } else {
        open = nullptr;
      }
    } else if (open != nullptr) {
      open->Text += line + "\n";
    }
  }
  return blocks;
}

// The keys a sentence of README names for a program: "press `Q` (Quit), `Y`
// (Yes) and `Y` (Save: Yes)" gives Q, Y, Y.
std::vector<std::string> KeysNamedAfter(const std::string& lead) {
  std::vector<std::string> keys;
  const std::string& text = SysopPart();
  size_t at = text.find(lead);
  if (at == std::string::npos) return keys;
  std::string sentence = text.substr(at, text.find('.', at) - at);
  std::regex key("`([^`]+)`");
  for (std::sregex_iterator it(sentence.begin(), sentence.end(), key), end; it != end; ++it)
    keys.push_back((*it)[1]);
  return keys;
}

// The sysop's shell: each block runs in bash with the variables the blocks
// before it exported and in the directory they left.
class SysopShell {
 public:
  // The shell starts in tree, the sysop's copy of the source.
  SysopShell(const ScratchDirectory& home, const fs::path& tree) : home_(home) {
    state_ = home_ / ".readme-state";
    std::ofstream(state_) << "cd " << ShellWord(tree.string()) << "\n";
  }

  std::vector<std::string> BaseEnvironment() const {
    return {"HOME=" + home_.Path().string(), "PATH=/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8", "TERM=xterm", "USER=sysop"};
  }

  ToolResult Run(const std::string& text) {
    const std::string script = home_ / ".readme-step.sh";
    std::ofstream(script) << "set -e\n. " << ShellWord(state_) << "\n"
                          << text << "\n"
                          << "{ export -p; echo \"cd $(printf %q \"$PWD\")\"; } > " << ShellWord(state_)
                          << "\n";
    ToolRun run{"/usr/bin/env", {"-i"}, home_.Path().string()};
    for (const std::string& variable : BaseEnvironment()) run.Args.push_back(variable);
    run.Args.insert(run.Args.end(), {"bash", script});
    return RunTool(run);
  }

  // The command line that runs a command in this shell's state (for tmux).
  std::string CommandInState(const std::string& command) const {
    return "env -i HOME=" + ShellWord(home_.Path().string()) +
           " PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=tmux-256color bash -c " +
           ShellWord(". " + ShellWord(state_) + "; " + command);
  }

  // An exported variable of the state, as the blocks left it.
  std::string Variable(const std::string& name) {
    ToolResult r = Run("printf %s \"$" + name + "\"");
    return r.Out;
  }

 private:
  const ScratchDirectory& home_;
  std::string state_;
};

// The tree under test copied into `into` as a clone would have it: without its
// build directories, the demo's scratch run or git's files.
void CopyTree(const fs::path& into) {
  fs::create_directories(into);
  for (const fs::directory_entry& entry : fs::directory_iterator(HX_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("build") || name == "demo-run" || name == ".git") continue;
    fs::copy(entry.path(), into / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

TEST(Readme, FromNothingToACallerSeeingTheQuoteAndTheBirthday) {
  const std::vector<Block> blocks = Blocks();
  ASSERT_FALSE(blocks.empty()) << "README.md has no part for sysops";
  ScratchDirectory home;
  const fs::path tree = home.Path() / "src/heraldix";
  CopyTree(tree);
  SysopShell shell(home, tree);
  // The copy's build makes the programs alone: README's commands install
  // and run them, and the tests of this tree are built already.
  ToolResult configured = shell.Run(
      "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_TESTS=OFF -DHX_BENCH=OFF >/dev/null");
  ASSERT_EQ(configured.ExitCode, 0) << configured.Out << configured.Err;

  std::vector<std::string> cronLines;
  std::string bbsName;  // as HxSetup saved it
  for (const Block& block : blocks) {
    SCOPED_TRACE("README.md block at line " + std::to_string(block.Line) + " of the sysops' part:\n" +
                 block.Text);
    if (block.Kind == "crontab") {
      std::istringstream lines(block.Text);
      for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') cronLines.push_back(line);
      continue;
    }
    ASSERT_EQ(block.Kind, "sh") << "a block that is neither run nor a crontab";
    const std::string command = block.Text.substr(0, block.Text.find_last_not_of('\n') + 1);
    if (command == "./run demo") {
      // The demo in this terminal: its quote and prompts, Enter until it ends.
      TmuxSession demo(shell.CommandInState("./run demo; echo demo-ended=$?; exec sleep 600"));
      ASSERT_TRUE(demo.WaitForText("Pause", 240000)) << demo.CaptureText();
      for (int i = 0; i < 30 && !demo.WaitForText("demo-ended=", 300); ++i) demo.SendKeys({"Enter"});
      ASSERT_TRUE(demo.WaitForText("demo-ended=0", 20000)) << demo.CaptureText();
    } else if (command == "Heraldix 0 0 30 1") {
      // The door in this terminal on the sysop's own directories, as a local call.
      TmuxSession door(shell.CommandInState(command + "; echo door-ended=$?; exec sleep 600"));
      ASSERT_TRUE(door.WaitForText("Pause")) << door.CaptureText();
      // The frame's title carries the board's name given in HxSetup.
      EXPECT_FALSE(bbsName.empty());
      EXPECT_NE(door.CaptureText().find(" \u25A0 " + bbsName), std::string::npos) << door.CaptureText();
      for (int i = 0; i < 30 && !door.WaitForText("door-ended=", 300); ++i) door.SendKeys({"Enter"});
      ASSERT_TRUE(door.WaitForText("door-ended=0", 20000)) << door.CaptureText();
    } else if (command == "HxSetup") {
      const std::vector<std::string> keys = KeysNamedAfter("yours in BBS Info: press");
      ASSERT_FALSE(keys.empty()) << "README no longer names the keys that name the board and write it";
      TmuxSession setup(shell.CommandInState("HxSetup; echo setup-ended=$?; exec sleep 600"));
      ASSERT_TRUE(setup.WaitForText("Heraldix 2.1")) << setup.CaptureText();
      // A key of one letter or a key's name is pressed; longer words are typed.
      std::vector<std::string> typed;
      for (const std::string& key : keys) {
        if (key.size() > 1 && key != "Enter") typed.push_back(key);
        setup.SendKeys({key});
      }
      ASSERT_TRUE(setup.WaitForText("setup-ended=0")) << setup.CaptureText();
      const std::string record = ReadFile(home.Path() / "bbs/heraldix/Heraldix.Cfg");
      ASSERT_EQ(record.size(), 13587u);
      ConfigRecord saved;
      std::memcpy(&saved, record.data(), sizeof saved);
      EXPECT_EQ(typed, (std::vector<std::string>{saved.BbsName.ToString(), saved.SysOpName.ToString()}));
      bbsName = saved.BbsName.ToString();
    } else {
      ToolResult r = shell.Run(command);
      ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    }
  }

  // The BBS's side: a call of each kind, a day before the night below. The
  // host starts each wrapper with an environment of its own, without $HOME,
  // and writes its drop file in lower case.
  const std::string day = "2026-05-16 20:00:00";
  const fs::path node = home.Path() / "bbs/node1";
  // The calls run at that day through libfaketime, preloaded into the
  // door that README installed.
  const fs::path log = home.Path() / "bbs/heraldix.log";
  for (const char* left : {"DOOR32.SYS", "EXITINFO.BBS"}) fs::remove(node / left);
  const std::vector<std::string> faked = {"PATH=/usr/bin:/bin", "LD_PRELOAD=" + DoorRun::FakeTimeLibrary(),
                                          "FAKETIME=@" + day, "FAKETIME_DONT_RESET=1"};
  const char* const home_ = getenv("HOME");
  const std::string testHome = home_ ? home_ : "";
  unsetenv("HOME");  // for the wrappers DoorRun starts
  const auto seesQuoteAndBirthday = [](const std::string& received) {
    EXPECT_TRUE(received.find("A ship in harbour is safe,") != std::string::npos ||
                received.find("The best time to back up was yesterday.") != std::string::npos)
        << received;
    EXPECT_NE(received.find("Demo Caller"), std::string::npos);
    EXPECT_NE(received.find("05-17-88"), std::string::npos);
    // The greeting, with the caller's name where the screen says ^FA.
    EXPECT_TRUE(std::regex_search(received, std::regex("Happy birthday, (\x1b\\[[0-9;]*m)*Demo Caller")))
        << received;
    EXPECT_NE(received.find("The door is open"), std::string::npos);
    // The news as HxNews made it: the accent in code page 437 (or in UTF-8,
    // for a caller whose terminal reads that).
    EXPECT_TRUE(received.find("the caf\x82 corner opens at nine.") != std::string::npos ||
                received.find("the caf\xC3\xA9 corner opens at nine.") != std::string::npos)
        << received;
  };
  std::string doorSys;
  for (const char* line :
       {"COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Demo Caller", "Harbour Town", "555-0100",
        "555-0199", "", "20", "3", "05-15-26", "1800", "30", "GR", "24"})
    doorSys += std::string(line) + "\r\n";
  const std::string door32Sys = "2\r\n3\r\n38400\r\nTest BBS\r\n1\r\nDemo Caller\r\ndemo\r\n20\r\n30\r\n0\r\n1\r\n";

  {
    SCOPED_TRACE("hx-stdio.sh: the caller on standard input and output, door.sys");
    std::ofstream(node / "door.sys", std::ios::binary) << doorSys;
    PtyCaller caller;
    ASSERT_TRUE(caller.Ready());
    caller.Start({(home.Path() / "bbs/hx-stdio.sh").string(), node.string()}, faked,
                 node.string(), PtyCaller::Line::Stdio);
    ASSERT_TRUE(caller.WaitFor("Pause")) << caller.Received() << ReadFile(log);
    EXPECT_EQ(AnswerEveryPrompt(caller), 0) << ReadFile(log);
    seesQuoteAndBirthday(caller.Received());
    EXPECT_NE(caller.Received().find("\x1b["), std::string::npos);  // GR: an ANSI caller
    // The call log as README shows it: the start and the end of the call.
    EXPECT_TRUE(std::regex_search(ReadFile(log),
                                  std::regex("Heraldix: 2026-05-16 20:0\\d:\\d\\d node 1 call start: caller \"Demo "
                                             "Caller\", line stdio, charset cp437, 30 minutes left\n")))
        << ReadFile(log);
    EXPECT_TRUE(std::regex_search(ReadFile(log), std::regex("Heraldix: 2026-05-16 20:0\\d:\\d\\d node 1 call end: "
                                                            "normal, 0 minutes, exit 0\n")))
        << ReadFile(log);
  }
  {
    SCOPED_TRACE("hx-stdio.sh without Heraldix.Cfg: the reason in the log, not on the caller's screen");
    const fs::path config = home.Path() / "bbs/heraldix/Heraldix.Cfg";
    fs::rename(config, config.string() + ".away");
    PtyCaller caller;
    ASSERT_TRUE(caller.Ready());
    caller.Start({(home.Path() / "bbs/hx-stdio.sh").string(), node.string()}, faked,
                 node.string(), PtyCaller::Line::Stdio);
    EXPECT_EQ(caller.Wait(), 1);
    fs::rename(config.string() + ".away", config);
    EXPECT_NE(ReadFile(log).find("Error: Heraldix.Cfg not found!!!\nHeraldix: " + config.string() +
                                 ": No such file or directory\n"),
              std::string::npos)
        << ReadFile(log);
    EXPECT_EQ(caller.Received().find("Error"), std::string::npos) << caller.Received();
    fs::remove(node / "door.sys");
  }
  {
    SCOPED_TRACE("hx-socket.sh: the caller on the socket named in door32.sys");
    std::ofstream(node / "door32.sys", std::ios::binary) << door32Sys;
    DoorRun door({.Args = {node.string()}, .WorkDir = node.string(), .FakeTime = day,
                  .Binary = (home.Path() / "bbs/hx-socket.sh").string()});
    ASSERT_TRUE(door.WaitFor("Pause")) << door.Received() << ReadFile(log);
    EXPECT_EQ(AnswerEveryPrompt(door), 0) << ReadFile(log);
    seesQuoteAndBirthday(door.Received());
    EXPECT_EQ(door.Received().find("\x1b["), std::string::npos);  // emulation 0: plain ASCII
  }
  {
    SCOPED_TRACE("hx-socket.sh with a door32.sys that names no socket");
    std::string noSocket = door32Sys;
    noSocket.replace(3, 1, "-1");
    std::ofstream(node / "door32.sys", std::ios::binary) << noSocket;
    DoorRun door({.Args = {node.string()}, .WorkDir = node.string(), .FakeTime = day,
                  .Binary = (home.Path() / "bbs/hx-socket.sh").string()});
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.Received(), "");
    // The log names the node whose drop file it was.
    EXPECT_NE(ReadFile(log).find("HxDropFile: " + (node / "door32.sys").string() +
                                 ":2: the line handle -1 names no descriptor"),
              std::string::npos)
        << ReadFile(log);
  }
  // The BBS listens on a port of its own and takes the door's connection;
  // then play plays the call.
  const auto callOverTcp = [&](const std::function<void(DoorRun&)>& play) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    DoorRun door({.Args = {node.string(), std::to_string(ntohs(address.sin_port))}, .WorkDir = node.string(),
                  .FakeTime = day, .Caller = false, .Binary = (home.Path() / "bbs/hx-tcp.sh").string()});
    pollfd waiting = {listener, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 20000), 1) << door.Stderr() << ReadFile(log);
    door.AdoptCaller(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    close(listener);
    ASSERT_TRUE(door.WaitFor("Pause")) << door.Received() << ReadFile(log);
    play(door);
  };
  std::ofstream(node / "door32.sys", std::ios::binary) << door32Sys;
  {
    SCOPED_TRACE("hx-tcp.sh: the BBS waits on a TCP port for the door");
    callOverTcp([&](DoorRun& door) {
      EXPECT_EQ(AnswerEveryPrompt(door), 0) << ReadFile(log);
      seesQuoteAndBirthday(door.Received());
    });
  }
  {
    // A BBS hangs up the adapter it started as the call ends (a SIGHUP), and
    // logs its exit code: the door's, not a signal's.
    SCOPED_TRACE("hx-tcp.sh: the caller drops and the BBS hangs the adapter up");
    callOverTcp([&](DoorRun& door) {
      door.HangUp();
      door.Signal(SIGHUP);
      EXPECT_EQ(door.Wait(), 0) << ReadFile(log);
    });
  }
  fs::remove(node / "door32.sys");
  if (!testHome.empty()) setenv("HOME", testHome.c_str(), 1);
  {
    SCOPED_TRACE("hx-serial.sh: a serial line, EXITINFO.BBS from the BBS");
    ExitInfoFields caller;
    caller.Name = "Demo Caller";
    std::ofstream(node / "EXITINFO.BBS", std::ios::binary) << MakeExitInfo(caller);
    PtyCaller line;
    ASSERT_TRUE(line.Ready());
    line.Start({(home.Path() / "bbs/hx-serial.sh").string(), node.string(), line.Path(), "38400",
                "30", "1"},
               faked, node.string(), PtyCaller::Line::ByPath);
    ASSERT_TRUE(line.WaitFor("Pause")) << line.Received() << ReadFile(log);
    EXPECT_EQ(AnswerEveryPrompt(line), 0) << ReadFile(log);
    seesQuoteAndBirthday(line.Received());
  }

  // The night after: the crontab line as cron runs it, with the system's PATH.
  ASSERT_EQ(cronLines.size(), 1u);
  std::istringstream fields(cronLines[0]);
  std::string minute, hour, dayOfMonth, month, weekDay, command;
  fields >> minute >> hour >> dayOfMonth >> month >> weekDay;
  std::getline(fields, command);
  EXPECT_EQ(minute + " " + hour + " " + dayOfMonth + " " + month + " " + weekDay, "1 0 * * *");
  ToolResult r = RunTool({"/usr/bin/env",
                          {"-i", "HOME=" + home.Path().string(), "PATH=/usr/bin:/bin", "SHELL=/bin/sh",
                           "LD_PRELOAD=" + DoorRun::FakeTimeLibrary(), "FAKETIME=@2026-05-17 00:01:00",
                           "/bin/sh", "-c", command},
                          home.Path().string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::string yesterday = ReadFile(home.Path() / "bbs/ra/txtfiles/Yesterda.Asc");
  EXPECT_NE(yesterday.find("Demo Caller"), std::string::npos) << yesterday;
  // The default configuration keeps the birthdays of the day: 17 May.
  EXPECT_EQ(ReadFile(home.Path() / "bbs/heraldix/BIRTH.DAT").size(), 265u);
}

}  // namespace
