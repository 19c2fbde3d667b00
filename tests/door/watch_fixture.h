// What the watch tests share: a run directory for the doors' sockets, a
// headless door at a prompt of the sysop probe, and HxWatch in a tmux pane.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door_run.h"
#include "scratch_directory.h"
#include "shell_word.h"
#include "tmux.h"

const std::string Esc = "\x1b";

// The directory of the doors' watch sockets in a test (HX_RUNDIR).
struct RunDirectory {
  ScratchDirectory Dir;
  RunDirectory() { std::filesystem::permissions(Dir.Path(), std::filesystem::perms::owner_all); }
  std::string Path() const { return Dir.Path().string(); }
};

// HxWatch with the given arguments in a tmux pane of 80 x 25, in a working
// directory of its own; its exit status goes to a file there and the pane
// stays open after it.
class WatchPane {
 public:
  WatchPane(const RunDirectory& run, const std::string& args, std::map<std::string, std::string> env = {})
      : pane_(Command(args), WithRunDir(run, std::move(env)), work_.Path().string()) {}

  TmuxSession& Pane() { return pane_; }
  const ScratchDirectory& Work() const { return work_; }
  int ExitCode() {
    std::string code;
    pane_.WaitUntil([&] { return !(code = work_.Read("status.txt")).empty(); });
    return code.empty() ? -1 : std::atoi(code.c_str());
  }
  int Pid() {
    std::string pid;
    pane_.WaitUntil([&] { return !(pid = work_.Read("pid.txt")).empty(); });
    return std::atoi(pid.c_str());
  }
  // The door's status rows are on view: the watcher has its first frame.
  bool Attached() {
    return pane_.WaitUntil([&] { return pane_.Capture()[24].find("[F9]=Help") != std::string::npos; });
  }
  bool Row24Starts(const std::string& text) {
    return pane_.WaitUntil([&] { return pane_.Capture()[23].rfind(text, 0) == 0; });
  }

 private:
  static std::string Command(const std::string& args) {
    const std::string watch = ShellWord(std::string(HX_BIN_DIR) + "/HxWatch");
    return "sh -c " + ShellWord("echo $$ > pid.txt; exec " + watch + " " + args) +
           "; echo $? > status.txt; exec sleep 600";
  }
  static std::map<std::string, std::string> WithRunDir(const RunDirectory& run,
                                                       std::map<std::string, std::string> env) {
    env["HX_RUNDIR"] = run.Path();
    return env;
  }
  ScratchDirectory work_;
  TmuxSession pane_;
};

// A headless door at the sysop probe's "Ready: " prompt (Enter again, Q
// ends), for the caller Ada Marlow of Port Avery with 30 minutes, on a node.
class ProbeDoor {
 public:
  // withExitInfo false: the door ends with its error at the start, after
  // it made its socket.
  ProbeDoor(const RunDirectory& run, int node, std::vector<std::pair<std::string, std::string>> env = {},
            bool withExitInfo = true) {
    system_.Write("Heraldix.Cfg", MakeConfig());
    if (withExitInfo) system_.Write("EXITINFO.BBS", MakeExitInfo());
    env.push_back({"HERALDIX", system_.Path().string()});
    if (std::none_of(env.begin(), env.end(), [](const auto& e) { return e.first == "HX_RUNDIR"; })) {
      env.push_back({"HX_RUNDIR", run.Path()});
    }
    door_ = std::make_unique<DoorRun>(DoorRun::Options{.Args = {"1", "2400", "30", std::to_string(node)},
                                                       .Env = env,
                                                       .WorkDir = system_.Path().string(),
                                                       .FakeTime = "2026-12-22 12:00:00",
                                                       .Binary = std::string(HX_BIN_DIR) + "/sysop_probe"});
  }
  DoorRun& Door() { return *door_; }
  bool Ready() { return door_->WaitFor("Ready: "); }
  // The caller's Q ends the door; its exit code.
  int Quit() {
    door_->Send("Q");
    return door_->Wait();
  }
  const ScratchDirectory& System() const { return system_; }
  int16_t UsedMinutes() const {
    const std::string image = system_.Read("EXITINFO.BBS");
    return static_cast<int16_t>(static_cast<uint8_t>(image[721]) | static_cast<uint8_t>(image[722]) << 8);
  }

 private:
  ScratchDirectory system_;
  std::unique_ptr<DoorRun> door_;
};


// An executable script for COMSPEC, the shell a test's sysop runs.
inline std::string ShellScript(const ScratchDirectory& tools, const std::string& body) {
  const std::string script = tools.Write("shell.sh", "#!/bin/sh\n" + body);
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}
