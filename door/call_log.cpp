// The call log: one line on standard error when a call starts and one when
// the door ends, for the sysop's log (the wrappers send standard error
// there). Each line begins "Heraldix: DATE TIME node N call start:" or
// "... call end:", so a sysop can grep one node, one day or one kind of end.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "caller_line.h"
#include "console.h"
#include "cp437.h"
#include "door.h"

namespace {

std::string LinePrefix() {
  const std::time_t now = std::time(nullptr);
  char when[32] = "?";
  if (const std::tm* local = std::localtime(&now)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
  return std::string("Heraldix: ") + when + " node " + std::to_string(Door.NodeNumber) + " call ";
}

// The caller's name as the sysop's terminal shows it, between double
// quotes; a quote or backslash of the name is escaped.
std::string QuotedName(std::string_view cp437) {
  std::string quoted = "\"";
  for (char c : Cp437ToUtf8(cp437)) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string LineDescription() {
  if (Machine.LocalMode || !Machine.Line) return "local";
  const char* named = std::getenv("HX_LINE");
  std::string line = named != nullptr && *named != '\0' ? named : Machine.Line->Name();
  if (Machine.Line->Telnet()) line += " telnet";
  return line;
}

const char* CharsetName() {
  if (Machine.LocalMode || !Machine.Line) return "cp437";
  return Machine.Line->LineCharset() == CallerLine::Charset::Utf8 ? "utf-8" : "cp437";
}

std::string Minutes(int64_t minutes) {
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

const char* EndingName(CallEnding ending) {
  switch (ending) {
    case CallEnding::Normal: return "normal";
    case CallEnding::CallerGone: return "caller gone";
    case CallEnding::TimeLimit: return "time limit";
    case CallEnding::IdleLimit: return "idle limit";
    case CallEnding::SysopHangup: return "sysop hang-up";
    case CallEnding::Signal: return "signal";
  }
  return "normal";
}

void Write(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool CallLogGoesToStandardError() {
  return DetailsGoToStandardError() && !(Machine.LocalConsole && StandardErrorIsConsole(*Machine.LocalConsole));
}

void LogCallStart() {
  if (!CallLogGoesToStandardError()) return;
  Write(LinePrefix() + "start: caller " + QuotedName(Door.UserName.View()) + ", line " + LineDescription() +
        ", charset " + CharsetName() + ", " + Minutes(Door.MinutesLeft) + " left\n");
}

std::string CallEndLine(int code) {
  if (!CallLogGoesToStandardError()) return "";
  const int64_t started = Machine.CallStart;
  const int64_t minutes = started > 0 ? (static_cast<int64_t>(std::time(nullptr)) - started) / 60 : 0;
  return LinePrefix() + "end: " + (code == 0 ? EndingName(Machine.Ending) : "error") + ", " +
         Minutes(minutes < 0 ? 0 : minutes) + ", exit " + std::to_string(code) + "\n";
}
