// README's part for sysops, followed as a new user would: every ```sh block
// in its order in one shell session, with a fresh home directory; HxSetup
// and the demo in a real 80 x 25 terminal, with the keys the text names;
// then the BBS's side: each wrapper script run for a call as its kind of BBS
// runs it (a pty on standard input and output, a socket descriptor, a
// serial line), the caller seeing the compiled quote and the listed
// birthday; then the crontab line run the next night. When README and the
// programs drift apart, this fails.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
  explicit SysopShell(const ScratchDirectory& home) : home_(home) {
    state_ = home_ / ".readme-state";
    std::ofstream(state_) << "cd " << Quote(HX_SOURCE_DIR) << "\n";
  }

  std::vector<std::string> BaseEnvironment() const {
    return {"HOME=" + home_.Path().string(), "PATH=/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8", "TERM=xterm", "USER=sysop"};
  }

  ToolResult Run(const std::string& text) {
    const std::string script = home_ / ".readme-step.sh";
    std::ofstream(script) << "set -e\n. " << Quote(state_) << "\n"
                          << text << "\n"
                          << "{ export -p; echo \"cd $(printf %q \"$PWD\")\"; } > " << Quote(state_)
                          << "\n";
    ToolRun run{"/usr/bin/env", {"-i"}, home_.Path().string()};
    for (const std::string& variable : BaseEnvironment()) run.Args.push_back(variable);
    run.Args.insert(run.Args.end(), {"bash", script});
    return RunTool(run);
  }

  // The command line that runs a command in this shell's state (for tmux).
  std::string CommandInState(const std::string& command) const {
    return "env -i HOME=" + Quote(home_.Path().string()) +
           " PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=tmux-256color bash -c " +
           Quote(". " + Quote(state_) + "; " + command);
  }

  // An exported variable of the state, as the blocks left it.
  std::string Variable(const std::string& name) {
    ToolResult r = Run("printf %s \"$" + name + "\"");
    return r.Out;
  }

  static std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }

 private:
  const ScratchDirectory& home_;
  std::string state_;
};


TEST(Readme, FromNothingToACallerSeeingTheQuoteAndTheBirthday) {
  const std::vector<Block> blocks = Blocks();
  ASSERT_FALSE(blocks.empty()) << "README.md has no part for sysops";
  ScratchDirectory home;
  SysopShell shell(home);

  std::vector<std::string> cronLines;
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
    } else if (command == "HxSetup") {
      const std::vector<std::string> keys = KeysNamedAfter("there is no file: press");
      ASSERT_FALSE(keys.empty()) << "README no longer names the keys that write the defaults";
      TmuxSession setup(shell.CommandInState("HxSetup; echo setup-ended=$?; exec sleep 600"));
      ASSERT_TRUE(setup.WaitForText("Heraldix 2.1")) << setup.CaptureText();
      for (const std::string& key : keys) setup.SendKeys({key});
      ASSERT_TRUE(setup.WaitForText("setup-ended=0")) << setup.CaptureText();
      EXPECT_EQ(fs::file_size(home.Path() / "bbs/heraldix/Heraldix.Cfg"), 13587u);
    } else {
      ToolResult r = shell.Run(command);
      ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    }
  }

  // The BBS's side: a call of each kind, a day before the night below.
  const std::string day = "2026-05-16 20:00:00";
  const fs::path node = home.Path() / "bbs/node1";
  const std::vector<std::string> env = shell.BaseEnvironment();
  std::vector<std::string> faked = env;
  faked.insert(faked.end(), {"LD_PRELOAD=" + DoorRun::FakeTimeLibrary(), "FAKETIME=@" + day,
                             "FAKETIME_DONT_RESET=1"});
  const auto seesQuoteAndBirthday = [](const std::string& received) {
    EXPECT_TRUE(received.find("A ship in harbour is safe,") != std::string::npos ||
                received.find("The best time to back up was yesterday.") != std::string::npos)
        << received;
    EXPECT_NE(received.find("Demo Caller"), std::string::npos);
    EXPECT_NE(received.find("05-17-88"), std::string::npos);
    EXPECT_NE(received.find("The door is open"), std::string::npos);
  };

  {
    SCOPED_TRACE("hx-stdio.sh: the caller on standard input and output, DOOR.SYS");
    std::string doorSys;
    const std::vector<std::string> lines = {
        "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Demo Caller", "Harbour Town",
        "555-0100", "555-0199", "", "20", "3", "05-15-26", "1800", "30", "GR", "24"};
    for (const std::string& line : lines) doorSys += line + "\r\n";
    std::ofstream(node / "DOOR.SYS", std::ios::binary) << doorSys;
    PtyCaller caller;
    ASSERT_TRUE(caller.Ready());
    caller.Start({(home.Path() / "bbs/hx-stdio.sh").string(), node.string()}, faked,
                 node.string(), PtyCaller::Line::Stdio);
    ASSERT_TRUE(caller.WaitFor("Pause")) << caller.Received() << caller.Stderr();
    EXPECT_EQ(AnswerEveryPrompt(caller), 0) << caller.Stderr();
    seesQuoteAndBirthday(caller.Received());
    EXPECT_NE(caller.Received().find("\x1b["), std::string::npos);  // GR: an ANSI caller
    fs::remove(node / "DOOR.SYS");
  }
  {
    SCOPED_TRACE("hx-socket.sh: the caller on a socket named in DOOR32.SYS");
    std::ofstream(node / "DOOR32.SYS", std::ios::binary)
        << "2\r\n3\r\n38400\r\nTest BBS\r\n1\r\nDemo Caller\r\ndemo\r\n20\r\n30\r\n0\r\n1\r\n";
    setenv("HOME", home.Path().c_str(), 1);  // the wrapper's $HOME, as for the sysop
    DoorRun door({.Args = {node.string()},
                  .WorkDir = node.string(), .FakeTime = day,
                  .Binary = (home.Path() / "bbs/hx-socket.sh").string()});
    ASSERT_TRUE(door.WaitFor("Pause")) << door.Received() << door.Stderr();
    EXPECT_EQ(AnswerEveryPrompt(door), 0) << door.Stderr();
    seesQuoteAndBirthday(door.Received());
    EXPECT_EQ(door.Received().find("\x1b["), std::string::npos);  // emulation 0: plain ASCII
    fs::remove(node / "DOOR32.SYS");
  }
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
    ASSERT_TRUE(line.WaitFor("Pause")) << line.Received() << line.Stderr();
    EXPECT_EQ(AnswerEveryPrompt(line), 0) << line.Stderr();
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
