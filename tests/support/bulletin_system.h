// A small bulletin system for end-to-end runs of the door: Heraldix.Cfg with
// every setting the bulletin screens use spelled out, EXITINFO.BBS of the
// caller Pat Caller, the data files, the greeting screens and the mailer's
// directory, in a scratch directory. Tests change what they need and start
// the door on it. Also the reader of the golden caller scripts (see
// tests/door/fixtures/bulletins/README.md). Header-only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin_records.h"
#include "config.h"
#include "cp437.h"
#include "door_run.h"
#include "scratch_directory.h"

// The settings of the golden runs; every colour differs from its neighbours.
inline void BulletinTestConfig(ConfigRecord& c) {
  DefaultConfig(c);
  c.BorderChar = 0xCD;
  c.BirthdayUnderlineChar = 0xC4;
  c.QuoteUnderlineChar = '=';
  c.YesKey = 'Y';
  c.NoKey = 'N';
  c.QuoteAuthorColor = "\x1b[0;33;40m";
  c.BirthdayDateColor = "\x1b[0;36;40m";
  c.BirthdayNameColor = "\x1b[1;37;40m";
  c.BorderCharColor = "\x1b[0;34;40m";
  c.NewsDateColor = "\x1b[1;33;40m";
  c.BoldCharColor = "\x1b[1;37;40m";
  c.DayMonthYearColor = "\x1b[0;36;40m";
  c.WeekDayColor = "\x1b[1;36;40m";
  c.BirthdayUnderlineColor = "\x1b[0;35;40m";
  c.QuoteUnderlineColor = "\x1b[0;32;40m";
  c.NormalCharColor = "\x1b[0;37;40m";
  c.PauseContinueColor = "\x1b[1;33;44m";
  c.QuoteTextColor = "\x1b[0;37;44m";
  c.NewsTitleColor = "\x1b[1;37;41m";
  c.BirthdayTitleColor = "\x1b[1;35;40m";
  c.QuoteTitleColor = "\x1b[1;32;40m";
  c.TxtFilesDir = "T:\\Txt\\";
  c.QuoteOn = c.BirthdayOn = c.NewsOn = c.BirthdayScreenOn = c.InboundOn = c.StopNewsOn = 1;
  c.QuoteContinue = c.BirthdayContinue = 0;
  c.NewsContinue = 1;
  c.MinimumNews = 1;
  const char* days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) c.DayNames[i] = days[i];
  const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
  for (int i = 0; i < 12; ++i) c.MonthNames[i] = months[i];
  c.OfLabel = "of";
  c.BbsName = "Demo Board";
  c.BirthdaysLabel = "Birthdays Today";
  c.ContinueLabel = "More news? (Y/n)";
  c.PauseLabel = "Press a key";
  c.SysOpName = "Sam Sysop";
  c.QuoteLabel = "Quote of the Day";
}

template <typename Record>
std::string RecordBytes(const std::vector<Record>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Record));
}

inline BirthdayRecord Birthday(std::string_view date, std::string_view name) {
  BirthdayRecord r;
  std::memset(&r, 0, sizeof r);
  r.BirthDate = date;
  r.Name = name;
  return r;
}
inline QuoteRecord QuoteEntry(uint16_t id, std::string_view author, int32_t firstLine) {
  QuoteRecord r;
  std::memset(&r, 0, sizeof r);
  r.QuoteId = id;
  r.Author = author;
  r.FirstLine = firstLine;
  return r;
}
inline QuoteLineRecord QuoteText(uint16_t id, std::string_view text) {
  QuoteLineRecord r;
  std::memset(&r, 0, sizeof r);
  r.QuoteId = id;
  r.Text = text;
  return r;
}

inline std::string FixturePath(std::string_view name) {
  return std::string(HX_SOURCE_DIR) + "/tests/door/fixtures/bulletins/" + std::string(name);
}
inline std::string ReadFixture(std::string_view name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + std::string(name));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CallerFields {
  std::string Name = "Pat Caller";
  std::string Location = "Springfield";
  bool Ansi = true;
  uint16_t ScreenLength = 18;  // L = 15, the frame on row 17
  int32_t Calls = 0x10005, UploadsK = 120, DownloadsK = 4096;
};

class BulletinSystem {
 public:
  BulletinSystem() {
    BulletinTestConfig(Config);
    Caller = CallerFields{};
    Files["News.Txt"] = ReadFixture("News.Txt");
    Files["BIRTH.DAT"] = RecordBytes(std::vector<BirthdayRecord>{
        Birthday("07-07-90", "Pat Caller"),
        Birthday("07-07-71", "Alexandra Montgomery-Fitzgerald Jnr."),
        Birthday("07-07-88", "Christopher Bartholomew Featherstonehaug")});
    Files["TEXT.DAT"] = RecordBytes(std::vector<QuoteRecord>{QuoteEntry(7, "-- Pat, on the night shift", 2)});
    Files["LINE.DAT"] = RecordBytes(std::vector<QuoteLineRecord>{
        QuoteText(3, "Not this one."), QuoteText(3, "Nor this."),
        QuoteText(7, "Night calls are the quiet ones."), QuoteText(9, "The next quote.")});
    // Found through T:\Txt\HXBIRTH with names in other letter case.
    Text["txt/HxBirth.Ans"] = "\x1b[1;35mHappy birthday, \x06" "A!\r\n\x1a" "after the end";
    Text["txt/HxBirth.Asc"] = "Happy birthday, \x06" "A!\r\n\x1a" "after the end";
    std::string lastCall(224, '\0');
    for (size_t i = 0; i < lastCall.size(); ++i) lastCall[i] = static_cast<char>(0x40 + i % 50);
    Mailer["LastCall.Fd"] = lastCall;
  }

  ConfigRecord Config;
  CallerFields Caller;
  std::map<std::string, std::string> Files;   // in the door's directory
  std::map<std::string, std::string> Text;    // under drive T:
  std::map<std::string, std::string> Mailer;  // in the FD directory
  std::vector<std::pair<std::string, std::string>> ExtraEnv;
  std::string FakeTime = "2026-07-07 14:30:05";

  std::string SystemDir() const { return dir_ / "system"; }
  std::string MailerDir() const { return dir_ / "mailer"; }
  std::string WorkDir(int node = 1) const { return dir_ / ("node" + std::to_string(node)); }
  std::string ReadMailer(std::string_view name) const { return dir_.Read("mailer/" + std::string(name)); }

  // Writes every file; a name mapped to "\x7f" is left out (a missing file).
  void Write(int nodes = 1) const {
    std::filesystem::create_directories(MailerDir());
    dir_.Write("system/Heraldix.Cfg",
               std::string(reinterpret_cast<const char*>(&Config), sizeof Config));
    for (const auto& [name, bytes] : Files) Put("system/" + name, bytes);
    for (const auto& [name, bytes] : Text) Put("drive_t/" + name, bytes);
    for (const auto& [name, bytes] : Mailer) Put("mailer/" + name, bytes);
    ExitInfoFields fields;
    fields.Name = Caller.Name;
    fields.Location = Caller.Location;
    fields.Ansi = Caller.Ansi;
    fields.ScreenLength = Caller.ScreenLength;
    std::string exitInfo = MakeExitInfo(fields);
    auto putLong = [&exitInfo](size_t offset, int32_t value) {
      for (int i = 0; i < 4; ++i) exitInfo[offset + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    };
    putLong(697, Caller.Calls);
    putLong(709, Caller.UploadsK);
    putLong(713, Caller.DownloadsK);
    for (int node = 1; node <= nodes; ++node) dir_.Write("node" + std::to_string(node) + "/EXITINFO.BBS", exitInfo);
  }

  DoorRun::Options Options(int node = 1) const {
    DoorRun::Options options;
    options.Args = {"1", "2400", "45", std::to_string(node)};
    options.Env = {{"HERALDIX", SystemDir()}, {"FD", MailerDir()}, {"HX_DRIVE_T", dir_ / "drive_t"}};
    for (const auto& extra : ExtraEnv) {  // a test's value replaces the system's
      std::erase_if(options.Env, [&extra](const auto& entry) { return entry.first == extra.first; });
      options.Env.push_back(extra);
    }
    options.WorkDir = WorkDir(node);
    options.FakeTime = FakeTime;
    return options;
  }

 private:
  void Put(const std::string& name, const std::string& bytes) const {
    if (bytes != "\x7f") dir_.Write(name, bytes);
  }
  ScratchDirectory dir_;
};

// A system whose steps all run without a prompt: the section has nothing
// to show, no news, no mailer. Cases switch on what they exercise.
struct QuietSystem : BulletinSystem {
  QuietSystem() {
    Config.QuoteOn = Config.BirthdayOn = 0;
    Config.NewsOn = Config.InboundOn = 0;
    Caller.Ansi = false;
  }
};

// ---- Golden caller scripts ------------------------------------------------------

struct ScriptStep {
  std::string Expect;  // what arrives before the keys
  std::string Keys;    // then typed by the caller (none on the last step)
};

// The length of one character of script text at pos: a plain one, \c or \xNN.
inline size_t ScriptUnitLength(std::string_view text, size_t pos) {
  if (text[pos] != '\\' || pos + 1 >= text.size()) return 1;
  return text[pos + 1] == 'x' ? 4 : 2;
}

inline std::string DecodeScriptText(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t unit = ScriptUnitLength(text, i);
    if (unit == 1) {
      out += text[i++];
      continue;
    }
    switch (text[i + 1]) {
      case 'e': out += '\x1b'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 's': out += ' '; break;
      case '\\': out += '\\'; break;
      case 'x': out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16)); break;
      case '{': {  // \{N} and the one character it repeats
        const size_t close = text.find('}', i);
        const int count = std::stoi(std::string(text.substr(i + 2, close - i - 2)));
        const size_t repeated = ScriptUnitLength(text, close + 1);
        const std::string one = DecodeScriptText(text.substr(close + 1, repeated));
        for (int k = 0; k < count; ++k) out += one;
        i = close + 1 + repeated;
        continue;
      }
      default: out += text.substr(i, 2);
    }
    i += unit;
  }
  return out;
}

inline void AppendScript(std::string_view file, std::vector<ScriptStep>& steps) {
  std::string text = ReadFixture(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '<') {
      AppendScript(std::string(line.substr(line.find_first_not_of("< "))) + ".part", steps);
    } else if (line[0] == '>') {
      steps.back().Keys = DecodeScriptText(line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1));
      steps.push_back({});
    } else {
      steps.back().Expect += DecodeScriptText(line);
    }
  }
}

// A script's bytes as a UTF-8 terminal gets them: the bytes from 128 up as
// the UTF-8 of their glyphs (the scripts hold no other glyph bytes).
inline std::string ScriptAsUtf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const uint8_t ch = static_cast<uint8_t>(c);
    if (ch < 0x80) out += c;
    else AppendUtf8(out, Cp437ToUnicode(ch));
  }
  return out;
}

inline std::vector<ScriptStep> LoadScript(std::string_view file) {
  std::vector<ScriptStep> steps(1);
  AppendScript(file, steps);
  return steps;
}

// The bytes in C notation, for a readable failure.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 27) out += "\\e";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Where two byte strings part, with some context of each.
inline std::string FirstDifference(std::string_view got, std::string_view want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  size_t from = i > 60 ? i - 60 : 0;
  return "at byte " + std::to_string(i) + "\n  got:  ..." + Escaped(got.substr(from, i - from + 60)) +
         "\n  want: ..." + Escaped(want.substr(from, i - from + 60));
}

// Plays a golden script as the caller: at each prompt, once the door has
// sent everything the script expects up to there, atPrompt(number) (false
// stops the play), then the step's keys. Gives the prompts played; when
// the door's bytes stray from the script, the first difference goes to
// mismatch and the play stops there.
template <typename AtPrompt>
int PlayScript(DoorRun& door, std::string_view file, AtPrompt atPrompt, std::string& mismatch) {
  std::string expected;
  int prompts = 0;
  for (const ScriptStep& step : LoadScript(file)) {
    expected += step.Expect;
    if (step.Keys.empty()) break;
    if (!door.WaitFor(expected)) {
      mismatch = FirstDifference(door.Received(), expected);
      break;
    }
    if (!atPrompt(prompts)) break;
    ++prompts;
    door.Send(step.Keys);
  }
  return prompts;
}
