// HxYester on a mailer history of a million entries, about a thousand of
// them yesterday's, against cat reading the same file; the file is in the
// page cache for both. Prints the CPU time (user + system) of each, the
// ratio, and the wall time beside it (HxYester's holds its two 1-second
// stage waits, which cost no CPU).
//
//   build/bin/yester_bench [records] [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calendar.h"
#include "config.h"
#include "inbound.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Cost {
  double cpu = 0;   // user + system, seconds
  double wall = 0;  // seconds
};

// Runs one program to its end, with env as its whole environment, and returns what it cost. A
// failed start, a signal or a nonzero exit status ends the benchmark, so a broken run never enters
// the figures.
Cost Measure(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  // The pointers lead into the strings of args and env, which stay alive past the spawn; both
  // arrays must end in a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // Returns an error number instead of setting errno. A name with a slash, as HxYester's has, is
  // used as a path; plain "cat" is looked up in PATH.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this child alone, where RUSAGE_CHILDREN would add up all the runs
  // so far.
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
    std::exit(1);
  }
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime),
          std::chrono::duration<double>(end - start).count()};
}

// The cheapest of several runs: the least disturbed by the rest of the machine.
Cost Best(int runs, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // High enough for the first run to replace both. The two minima are kept apart, so the CPU and
  // wall times may come from different runs.
  Cost best{1e9, 1e9};
  for (int i = 0; i < runs; ++i) {
    const Cost c = Measure(args, env);
    best.cpu = std::min(best.cpu, c.cpu);
    best.wall = std::min(best.wall, c.wall);
  }
  return best;
}

// Entry i of the history, the same for the same i and date. For i = 999: 15:39, node 4, kind 0,
// "Somewhere Along The Coast 99". Times keeps the low 16 bits, so i = 70000 gives 4464.
InboundHistoryRecord Entry(uint16_t month, uint16_t day, uint16_t year, unsigned i) {
  InboundHistoryRecord r;
  // Bytes not assigned below, the unused ends of the strings among them, reach the file as zeros
  // instead of stack contents.
  std::memset(&r, 0, sizeof r);
  r.Year = year;
  r.Month = month;
  r.Day = day;
  r.Hour = static_cast<uint16_t>(i % 24);
  r.Minute = static_cast<uint16_t>(i % 60);
  r.Node = static_cast<uint16_t>(1 + i % 4);
  r.Baud = 9600;
  r.Times = static_cast<uint16_t>(i);
  r.EntryKind = static_cast<uint16_t>(i % 7 == 0 ? 2 : 0);
  r.CallerName.Assign("Caller " + std::to_string(i));
  r.CallerLocation.Assign("Somewhere Along The Coast " + std::to_string(i % 100));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned records = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  // HxYester is taken from this program's own directory, whatever the working directory is.
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  const std::string yester = (self / "HxYester").string();

  const fs::path dir = fs::temp_directory_path() / ("hx-yester-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "hx");
  fs::create_directories(dir / "mailer");
  fs::create_directories(dir / "txt");

  ConfigRecord config;
  DefaultConfig(config);
  config.TxtFilesDir.Assign((dir / "txt").string() + "/");
  // The temporary stream is closed at the end of the statement, so the configuration is on file
  // before HxYester starts.
  std::ofstream(dir / "hx" / DefaultConfigName, std::ios::binary)
      .write(reinterpret_cast<const char*>(&config), sizeof config);

  // Yesterday by the machine's clock, and the day before it.
  const std::time_t now = std::time(nullptr);
  const std::tm today = *std::localtime(&now);
  JulianDay julian = -1;
  // tm_mon counts from 0 and tm_year from 1900: March 2024 comes as 2 and 124 and is passed on as
  // 3 and 2024.
  DateToJulianDay(static_cast<uint16_t>(today.tm_mon + 1), static_cast<uint16_t>(today.tm_mday),
                  static_cast<uint16_t>(today.tm_year + 1900), julian);
  uint16_t ym, yd, yy, om, od, oy;
  // Stepping back in day numbers carries over month and year ends: on 1 March it gives the last
  // day of February.
  JulianDayToDate(julian - 1, ym, yd, yy);
  JulianDayToDate(julian - 2, om, od, oy);

  const std::string history = (dir / "mailer" / "InBound.His").string();
  {
    std::vector<InboundHistoryRecord> block;
    std::ofstream out(history, std::ios::binary);
    for (unsigned i = 0; i < records; ++i) {
      // Entries 999, 1999 and so on are yesterday's, a thousand in a million, spread over the
      // whole file with the older day between them.
      block.push_back(i % 1000 == 999 ? Entry(ym, yd, yy, i) : Entry(om, od, oy, i));
      // Written in blocks of 4096; the second condition flushes the shorter last one. A million
      // entries make 244 full blocks and one of 576.
      if (block.size() == 4096 || i + 1 == records) {
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * sizeof block[0]));
        block.clear();
      }
    }
  }

  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HX_CONSOLE=none",
                                  "HERALDIX=" + (dir / "hx").string(),
                                  "FD=" + (dir / "mailer").string()};
  // HxYester's today must be the one the history was made for.
  if (const char* zone = std::getenv("TZ")) env.push_back(std::string("TZ=") + zone);
  Measure({"cat", history}, env);  // into the page cache
  // cat gets twice the runs, 6 against 3 by default, to steady the small figure the ratio divides
  // by.
  const Cost cat = Best(runs * 2, {"cat", history}, env);
  const Cost hx = Best(runs, {yester}, env);

  std::uintmax_t lines = 0;
  {
    // Without a report the loop ends at once and the output shows 0 lines.
    std::ifstream asc(dir / "txt" / "Yesterda.Asc", std::ios::binary);
    std::string line;
    while (std::getline(asc, line)) ++lines;
  }
  std::printf("history: %u records, %.1f MB; report: %ju lines\n", records,
              static_cast<double>(fs::file_size(history)) / 1e6, lines);
  std::printf("cat       cpu %8.4f s   wall %8.4f s\n", cat.cpu, cat.wall);
  std::printf("HxYester  cpu %8.4f s   wall %8.4f s (two 1 s waits included)\n", hx.cpu, hx.wall);
  // A short history can cost cat no measurable CPU time; the ratio is then printed as 0.00. The
  // target is only printed: the exit status does not depend on it.
  std::printf("cpu ratio HxYester / cat: %.2f (target <= 3)\n", cat.cpu > 0 ? hx.cpu / cat.cpu : 0.0);
  fs::remove_all(dir);
  return 0;
}
