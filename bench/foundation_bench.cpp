// How fast the common units go where volume matters: reading a mailer
// history of a million entries (HxYester) and drawing ANSI text on the local
// screen (every character the door shows). Prints one line per measurement.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ansi.h"
#include "data_file.h"
#include "inbound.h"
#include "sound.h"
#include "text_screen.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void InboundRead(size_t records) {
  const auto path = std::filesystem::temp_directory_path() / "hx-bench-InBound.His";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    InboundHistoryRecord r;
    MakeInboundPlaceholder(r);
    r.CallerName = "A Caller";
    // The same record is written each time, so the file holds exactly records * sizeof r bytes and
    // differs from a real history in having no variation.
    for (size_t i = 0; i < records; ++i) std::fwrite(&r, sizeof r, 1, f);
    std::fclose(f);
  }
  // Started once the file is closed: writing it is not timed, opening it and stepping through it
  // are.
  const auto start = std::chrono::steady_clock::now();
  InboundHistoryReader reader;
  reader.Open(OpenDataFile(path.string(), DataAccess::Read));
  InboundHistoryRecord r;
  size_t count = 0, named = 0;
  while (reader.Next(r) == InboundHistoryReader::Step::Record) {
    ++count;
    // Uses a field of each record read; a total of 0 adds " (?)" to the printed line.
    named += r.CallerName.Size();
  }
  const double s = Seconds(start);
  std::printf("InBound.His read: %zu records (%zu MB) in %.3f s, %.1f M records/s%s\n", count,
              count * sizeof r / 1000000, s, count / s / 1e6, named ? "" : " (?)");
  std::filesystem::remove(path);
}

void AnsiDraw(size_t bytes) {
  const std::string line = "\x1b[1;33;44mHello, \x1b[0;37;40mcaller\x1b[K of the board, line of text\r\n";
  TextScreen screen;
  SilentSound sound;
  AnsiInterpreter interpreter(screen, sound);
  const auto start = std::chrono::steady_clock::now();
  size_t done = 0;
  // Only whole lines are drawn, so done may pass bytes by less than one line; the rate is worked
  // out from done.
  while (done < bytes) {
    // One WriteChar per byte: the figure covers the state machine, not the whole-sequence and
    // ground-run shortcuts of WriteRun.
    for (char c : line) interpreter.WriteChar(static_cast<uint8_t>(c));
    done += line.size();
  }
  const double s = Seconds(start);
  std::printf("ANSI draw: %zu MB of colour text in %.3f s, %.1f MB/s\n", done / 1000000, s, done / s / 1e6);
}

}  // namespace

int main() {
  InboundRead(1000000);
  AnsiDraw(50000000);
}
