// What a watcher costs the door, measured on the real binaries (not a test).
//
//   watch_bench    the door's CPU for a MiB of caller output headless, and
//                  with HxWatch attached in a tmux pane of 80 x 25; the
//                  door's CPU idle at a prompt for 10 s with HxWatch
//                  attached; a watcher that stops reading for 30 s while
//                  the caller is sent the MiB
//
// The door is build/bin/Heraldix on a scratch system whose caller has a
// birthday today and a greeting screen of 1 MiB of coloured lines, which
// the door sends byte for byte after its first prompt and mirrors on its
// local screen. The door's CPU is its scheduler's count of nanoseconds on
// a CPU (/proc/PID/schedstat), read at the prompt and again once the door
// waits at the prompt after the greeting, so start-up is not in it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bulletin_system.h"
#include "door_run.h"
#include "shell_word.h"
#include "tmux.h"
#include "watch_client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t GreetingBytes = 1 << 20;

// Nanoseconds the process has run on a CPU.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e9;
}

// The greeting's lines, which the caller must get byte for byte.
std::string GreetingLines() {
  std::string screen;
  for (int i = 0; screen.size() < GreetingBytes; ++i) {
    screen += "\x1b[1;3" + std::to_string(1 + i % 7) + "mLine " + std::to_string(i) + " of the greeting, " +
              std::string(40, static_cast<char>('a' + i % 26)) + "\r\n";
  }
  return screen;
}
std::string Greeting() { return GreetingLines() + "\x1b[0mHappy birthday, \x06" "A!\r\n"; }

// A system whose caller has a birthday today (the door runs on the real clock).
struct Bench {
  ScratchDirectory Run;
  BulletinSystem System;
  Bench() {
    std::filesystem::permissions(Run.Path(), std::filesystem::perms::owner_all);
    const std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%m-%d-90", std::localtime(&now));
    System.Files["BIRTH.DAT"] = RecordBytes(std::vector<BirthdayRecord>{Birthday(today, "Pat Caller")});
    System.Text["txt/HxBirth.Ans"] = Greeting();
    System.Caller.ScreenLength = 24;
    System.FakeTime = "";
    System.ExtraEnv = {{"HX_RUNDIR", Run.Path().string()}};
    System.Write();
  }
};

const std::string FirstPause = "Press a key  \x1b[23;76H";
const std::string NewsPause = "Last line.\r\n\x1b[23;40H\x1b[0;34;40m" + std::string(22, '\xCD') +
                              "\xB3 \x1b[1;33;44mPress a key  \x1b[23;76H";

struct Run {
  double cpu = 0;    // the door's, for the greeting
  double wall = 0;   // Escape to the prompt after the greeting
  size_t bytes = 0;  // the caller received, all in all
  bool intact = false;  // the greeting's lines among them, byte for byte
  bool ok = false;
};

// Sends the greeting: Escape at the first prompt, until the next one.
Run SendTheGreeting(DoorRun& door) {
  Run r;
  if (!door.WaitFor(FirstPause, 20000)) return r;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the door sleeps at its prompt
  const double before = CpuSeconds(door.Pid());
  const auto start = Clock::now();
  door.Send("\x1b");
  r.ok = door.WaitFor(NewsPause, 60000);
  r.wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its last frame, before it sleeps
  r.cpu = CpuSeconds(door.Pid()) - before;
  r.bytes = door.Received().size();
  static const std::string lines = GreetingLines();
  r.intact = door.Received().find(lines) != std::string::npos;
  return r;
}

Run Headless() {
  Bench bench;
  DoorRun door(bench.System.Options());
  Run r = SendTheGreeting(door);
  door.HangUp();
  door.Wait();
  return r;
}

std::string WatchCommand(const Bench& bench) {
  return "HX_RUNDIR=" + ShellWord(bench.Run.Path().string()) + " exec " +
         ShellWord(std::string(HX_BIN_DIR) + "/HxWatch") + " 1";
}

bool Attached(TmuxSession& pane) {
  return pane.WaitUntil([&] { return pane.Capture()[24].find("[F9]=Help") != std::string::npos; }, 20000);
}

Run Watched() {
  Bench bench;
  DoorRun door(bench.System.Options());
  Run r;
  if (!door.WaitFor(FirstPause, 20000)) return r;
  TmuxSession pane(WatchCommand(bench));
  if (!Attached(pane)) return r;
  r = SendTheGreeting(door);
  door.HangUp();
  door.Wait();
  return r;
}

// The door idle at its prompt for 10 s with HxWatch attached: its CPU.
double IdleWatched() {
  Bench bench;
  DoorRun door(bench.System.Options());
  if (!door.WaitFor(FirstPause, 20000)) return -1;
  TmuxSession pane(WatchCommand(bench));
  if (!Attached(pane)) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double before = CpuSeconds(door.Pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double cpu = CpuSeconds(door.Pid()) - before;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  door.HangUp();
  door.Wait();
  return cpu / wall;
}

// A watcher that takes its first frame, then reads nothing for 30 s while
// the greeting goes out and, for the rest of the 30 s, a second watcher
// flips the status page 50 times a second (a new frame for each); then
// what the first reads until nothing more comes.
struct Stalled {
  Run greeting;
  double busyCpu = 0;     // the door's, for the rest of the 30 s
  int published = 0;      // frames the reading watcher got meanwhile
  size_t publishedBytes = 0;
  size_t caughtUp = 0;    // bytes the stalled watcher read once it read again
  int frames = 0;
  bool sameScreen = false;  // its last frame is the reading watcher's last
  bool ok = false;
};

// Takes every message waiting; the last frame's payload into last.
void Drain(WatchClient& client, int& frames, size_t& bytes, std::string& last) {
  while (client.WaitReadable(0) && client.Receive()) {
    WatchType type;
    std::string_view payload;
    while (client.Next(type, payload)) {
      bytes += payload.size() + sizeof(WatchHeader);
      if (type == WatchType::Frame) {
        ++frames;
        last.assign(payload);
      }
    }
  }
}

Stalled StalledWatcher() {
  Stalled s;
  Bench bench;
  DoorRun door(bench.System.Options());
  if (!door.WaitFor(FirstPause, 20000)) return s;
  const std::string socket = (bench.Run.Path() / "node1.sock").string();
  WatchClient::Opened opened;
  std::string error;
  std::unique_ptr<WatchClient> stalled = WatchClient::Connect(socket, WatchPurpose::Attach, opened, error);
  if (!stalled || !stalled->WaitReadable(5000)) return s;
  stalled->Receive();
  const auto stopped = Clock::now();
  s.greeting = SendTheGreeting(door);

  std::unique_ptr<WatchClient> busy = WatchClient::Connect(socket, WatchPurpose::Attach, opened, error);
  if (!busy) return s;
  const double before = CpuSeconds(door.Pid());
  std::string busyLast, stalledLast;
  for (int i = 0; Clock::now() < stopped + std::chrono::seconds(30); ++i) {
    busy->SendKey(PcKey{0, i % 2 == 0 ? Scan::F9 : Scan::F1});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Drain(*busy, s.published, s.publishedBytes, busyLast);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Drain(*busy, s.published, s.publishedBytes, busyLast);
  s.busyCpu = CpuSeconds(door.Pid()) - before;
  // Reading again: what waited in its socket, then the newest screen.
  while (stalled->WaitReadable(500)) Drain(*stalled, s.frames, s.caughtUp, stalledLast);
  s.sameScreen = !stalledLast.empty() && stalledLast == busyLast;
  s.ok = s.greeting.ok;
  door.HangUp();
  door.Wait();
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  const double mib = GreetingBytes / double(1 << 20);
  std::vector<double> headlessCpu, watchedCpu, headlessWall, watchedWall;
  for (int round = 0; round < 7; ++round) {
    const Run h = Headless();
    const Run w = Watched();
    if (!h.ok || !w.ok || !h.intact || !w.intact) {
      std::printf("round %d failed (headless %d, watched %d)\n", round + 1, h.ok, w.ok);
      return 1;
    }
    headlessCpu.push_back(h.cpu / mib);
    watchedCpu.push_back(w.cpu / mib);
    headlessWall.push_back(mib / h.wall);
    watchedWall.push_back(mib / w.wall);
    std::printf("  round %d: door CPU %.2f ms per MiB headless, %.2f ms watched in a pane\n", round + 1,
                h.cpu / mib * 1000, w.cpu / mib * 1000);
  }
  const double ratio = Median(watchedCpu) / Median(headlessCpu);
  std::printf("door CPU per MiB:  %.2f ms headless, %.2f ms with HxWatch in a tmux pane = %.2fx (target <= 1.5x)\n",
              Median(headlessCpu) * 1000, Median(watchedCpu) * 1000, ratio);
  std::printf("door throughput:   %.0f MiB/s headless, %.0f MiB/s watched (Escape to the next prompt)\n",
              Median(headlessWall), Median(watchedWall));

  const double idle = IdleWatched();
  std::printf("idle at a prompt:  %.4f %% of a core with HxWatch attached (%.0f us of CPU a second; target < 0.1 %%)\n",
              idle * 100, idle * 1e6);

  const Stalled s = StalledWatcher();
  if (!s.ok) {
    std::printf("stalled watcher: the run failed\n");
    return 1;
  }
  std::printf("stalled 30 s:      door CPU %.2f ms for the MiB, %.0f MiB/s, the caller's bytes %s\n",
              s.greeting.cpu * 1000, mib / s.greeting.wall, s.greeting.intact ? "intact" : "NOT INTACT");
  std::printf("                   then %d frames (%zu bytes) to a reading watcher in the rest of the 30 s, "
              "door CPU %.1f ms;\n",
              s.published, s.publishedBytes, s.busyCpu * 1000);
  std::printf("                   the stalled watcher then read %zu bytes (%d frames) and %s\n", s.caughtUp,
              s.frames, s.sameScreen ? "had the door's screen" : "DID NOT HAVE THE DOOR'S SCREEN");
  return ratio <= 1.5 && idle < 0.001 ? 0 : 1;
}
