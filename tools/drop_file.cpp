#include "drop_file.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>

#include "tool_support.h"

namespace {

// The fields of EXITINFO.BBS the door reads, at their offsets (common/exitinfo.h).
constexpr size_t kName = offsetof(ExitInfoRecord, UserName);
constexpr size_t kLocation = offsetof(ExitInfoRecord, UserLocation);  // room 25, as in the BBS's user record
constexpr size_t kDataPhone = offsetof(ExitInfoRecord, DataPhone);
constexpr size_t kVoicePhone = offsetof(ExitInfoRecord, VoicePhone);
constexpr size_t kLastCallTime = offsetof(ExitInfoRecord, LastCallTime);
constexpr size_t kLastCallDate = offsetof(ExitInfoRecord, LastCallDate);
constexpr size_t kAttribute = offsetof(ExitInfoRecord, Attributes);
constexpr size_t kSecurity = offsetof(ExitInfoRecord, SecurityLevel);
constexpr size_t kCalls = offsetof(ExitInfoRecord, TimesCalled);
constexpr size_t kUploads = offsetof(ExitInfoRecord, Uploads);
constexpr size_t kDownloads = offsetof(ExitInfoRecord, Downloads);
constexpr size_t kUploadKb = offsetof(ExitInfoRecord, UploadsK);
constexpr size_t kDownloadKb = offsetof(ExitInfoRecord, DownloadsK);
constexpr size_t kScreenLength = offsetof(ExitInfoRecord, ScreenLength);
constexpr size_t kBirthDate = offsetof(ExitInfoRecord, BirthDate);

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// MM/DD/YY, MM-DD-YY or MM/DD/YYYY become MM-DD-YY as the BBS stores dates;
// anything else is kept as written.
std::string StoredDate(std::string_view text) {
  const auto digits = [&](size_t at) {
    return text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9';
  };
  const bool shape = (text.size() == 8 || text.size() == 10) && digits(0) && digits(3) &&
                     digits(6) && (text.size() == 8 || digits(8)) && text[2] == text[5] &&
                     (text[2] == '/' || text[2] == '-' || text[2] == '.');
  if (!shape) return std::string(text);
  std::string date(text.substr(0, 6));
  date[2] = date[5] = '-';
  date += text.substr(text.size() - 2);
  return date;
}

// The layouts read, as a refusal names them.
const char* LayoutName(DropFileKind kind) {
  return kind == DropFileKind::DoorSys ? "DOOR.SYS of 31 or 52 lines (the layouts read)"
                                       : KindName(kind);
}

// The door takes its numbers as 16-bit words: a value past its range is
// given as the nearest one it holds.
uint16_t Clamped(int64_t value, int64_t low, int64_t high) {
  return static_cast<uint16_t>(value < low ? low : value > high ? high : value);
}

class Converter {
 public:
  Converter(DropFileKind kind, const std::vector<std::string>& lines, const DropFileOptions& options)
      : kind_(kind), lines_(lines), options_(options) {
    result_.Image.assign(ExitInfoSize, '\0');
  }

  const DropFileOptions& Options() const { return options_; }
  DoorCommandLine& Door() { return result_.Door; }

  // The first line number whose field the door needs; a shorter file is refused.
  bool Require(size_t lastLine, std::string_view what) {
    if (lines_.size() >= lastLine) return true;
    return Fail(lines_.size() + 1, std::string("the file ends after line ") +
                                       std::to_string(lines_.size()) + ", but a " + LayoutName(kind_) +
                                       " has " + std::string(what) + " on line " +
                                       std::to_string(lastLine));
  }

  void Warn(size_t line, std::string message) {
    result_.Warnings.push_back({line, false, std::move(message)});
  }

  bool Has(size_t line) const { return line <= lines_.size(); }
  std::string_view Field(size_t line) const { return Has(line) ? Trim(lines_[line - 1]) : ""; }

  bool Fail(size_t line, std::string message) {
    if (!failed_) result_.Problem = {line, true, std::move(message)};
    failed_ = true;
    return false;
  }

  // what: as the messages name a field ("the security level"), "the " dropped.
  void Missing(std::string what) {
    if (what.starts_with("the ")) what.erase(0, 4);
    result_.Missing.push_back(std::move(what));
  }

  // A text field in CP437 (see DropFileOptions); one cut to its room or
  // holding a character CP437 lacks is named in a warning.
  void PutString(size_t line, const char* what, size_t offset, size_t room, std::string_view text) {
    std::vector<std::string> lacking;
    std::string cp437 = TextToCp437(text, options_.Encoding, lacking);
    for (const std::string& problem : lacking)
      Warn(line, std::string(what) + ": " + problem + "; written as \"?\"");
    if (cp437.size() > room) {
      Warn(line, std::string(what) + " has " + std::to_string(cp437.size()) +
                     " characters, EXITINFO.BBS room for " + std::to_string(room) + ": cut to " +
                     Quoted(std::string_view(cp437).substr(0, room)));
      cp437.resize(room);
    }
    result_.Image[offset] = static_cast<char>(cp437.size());
    result_.Image.replace(offset + 1, cp437.size(), cp437);
  }
  void PutNumber(size_t offset, size_t width, uint32_t value) {
    for (size_t i = 0; i < width; ++i) result_.Image[offset + i] = static_cast<char>(value >> (8 * i));
  }
  void SetAnsi(bool ansi) {
    if (ansi) result_.Image[kAttribute] = static_cast<char>(AnsiGraphicsBit);
  }

  // A whole number on its line within [low, high]; false (the source refused) otherwise.
  bool Number(size_t line, const char* what, int64_t low, int64_t high, int64_t& value) {
    std::string_view text = Field(line);
    if (text.starts_with('+')) text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return Fail(line, std::string(what) + " " + Quoted(Field(line)) + " is not a number");
    if (value < low || value > high)
      return Fail(line, std::string(what) + " " + std::to_string(value) + " is out of range (" +
                            std::to_string(low) + " to " + std::to_string(high) + ")");
    return true;
  }

  // A numeric field written at its offset when the source has its line.
  bool OptionalNumber(size_t line, const char* what, size_t offset, size_t width) {
    if (!Has(line)) {
      Missing(what);
      return true;
    }
    int64_t value;
    const int64_t high = width == 2 ? 65535 : 2147483647;
    if (!Number(line, what, 0, high, value)) return false;
    PutNumber(offset, width, static_cast<uint32_t>(value));
    return true;
  }
  void OptionalString(size_t line, const char* what, size_t offset, size_t room, bool date = false) {
    if (!Has(line)) return Missing(what);
    std::string_view text = Field(line);
    PutString(line, what, offset, room, date ? StoredDate(text) : std::string(text));
  }

  bool Name(size_t line, std::string_view name) {
    if (name.empty()) return false;
    PutString(line, "the caller's name", kName, 35, name);
    return true;
  }

  // COM0: is local, COM1: the first port, ...; the number goes to the door's Port.
  bool ComPort(size_t line) {
    const std::string port = Upper(Field(line));
    size_t digits = 3;
    while (digits < port.size() && port[digits] >= '0' && port[digits] <= '9') ++digits;
    if (port.starts_with("COM") && digits > 3 && digits <= 5) {
      result_.Door.Port = static_cast<uint16_t>(std::stoi(port.substr(3, digits - 3)));
      return true;
    }
    return Fail(line, Quoted(Field(line)) + " is not a port such as COM1:");
  }

  // The door's Baud: 0 on a local call; a remote line's speed of 0 (a
  // telnet BBS may write it) is given as 38400, or the door would take the
  // call for a local one.
  void Speed(int64_t speed) {
    result_.Door.Baud = result_.Door.Port == 0 ? 0 : speed == 0 ? 38400 : Clamped(speed, 0, 65535);
  }
  bool Minutes(size_t line) {
    int64_t value;
    if (!Number(line, "the minutes left", -32768, 2147483647, value)) return false;
    result_.Door.Minutes = Clamped(value, 0, 32767);
    return true;
  }
  bool Node(size_t line) {
    int64_t value;
    if (!Number(line, "the node", 0, 65535, value)) return false;
    result_.Door.Node = Clamped(value, 0, 32767);
    return true;
  }

  void ScreenLengthDefault(uint16_t screenLength) {
    Missing("screen length (set to " + std::to_string(screenLength) + ")");
    PutNumber(kScreenLength, 2, screenLength);
  }

  Conversion Finish() {
    if (failed_) {
      result_.Ok = false;
      result_.Image.clear();
    } else {
      result_.Ok = true;
    }
    return std::move(result_);
  }

  bool failed() const { return failed_; }

 private:
  DropFileKind kind_;
  const std::vector<std::string>& lines_;
  const DropFileOptions& options_;
  Conversion result_;
  bool failed_ = false;
};

// DOOR32.SYS: 1 line type (0 local, 1 serial, 2 telnet), 2 handle, 3 speed,
// 4 BBS software, 5 user record number, 6 real name, 7 alias, 8 security
// level, 9 minutes left, 10 emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP,
// 4 Max graphics), 11 node.
void FromDoor32(Converter& c) {
  int64_t value, handle;
  if (!c.Require(11, "the node number")) return;
  if (!c.Number(1, "the line type", 0, 2, value) || !c.Number(2, "the line handle", -1, 2147483647, handle))
    return;
  c.Door().Port = value == 0 ? 0 : 1;
  if (c.Options().Line && value == 0)
    return void(c.Fail(1, "line type 0 is a local call, which has no caller line"));
  if (c.Options().Line && handle < 0)
    return void(c.Fail(2, "the line handle " + std::to_string(handle) +
                              " names no descriptor: this BBS passes the caller another way (on standard "
                              "input and output: HX_LINE=stdio; on a TCP port: an adapter such as socat)"));
  c.Door().Handle = handle;
  if (!c.Number(3, "the speed", 0, 2147483647, value)) return;
  c.Speed(value);
  if (!c.Number(5, "the user record", 0, 2147483647, value)) return;
  if (!c.Name(6, c.Field(6))) return void(c.Fail(6, "no caller name"));
  if (!c.OptionalNumber(8, "the security level", kSecurity, 2)) return;
  if (!c.Minutes(9)) return;
  if (!c.Number(10, "the emulation", 0, 4, value)) return;
  c.SetAnsi(value != 0);
  if (!c.Node(11)) return;
  for (const char* what : {"location", "data phone", "voice phone", "time of the last call",
                           "date of the last call", "flags", "number of calls", "files uploaded",
                           "files downloaded", "kilobytes uploaded", "kilobytes downloaded",
                           "date of the first call", "birth date"})
    c.Missing(what);
  c.ScreenLengthDefault(c.Options().ScreenLength);
}

// DOOR.SYS: 52 lines, of which the door's fields come from 10 name, 11
// location, 12 home phone, 13 work/data phone, 15 security, 16 times on,
// 17 last date called, 20 graphics (GR, NG, 7E), 21 page length, 28 and 29
// uploads and downloads, 32 birth date, 45 time of the last call, 48 and 49
// kilobytes up and down. Older software writes only the first 31 lines;
// those up to the page length are required. The door's command line comes
// from 1 the port, 2 the speed, 4 the node and 19 the minutes left.
void FromDoorSys(Converter& c) {
  int64_t value;
  if (!c.Require(21, "the page length")) return;
  if (!c.ComPort(1) || !c.Number(2, "the speed", 0, 2147483647, value)) return;
  c.Speed(value);
  if (c.Options().Arguments && (!c.Node(4) || !c.Minutes(19))) return;
  if (!c.Name(10, c.Field(10))) return void(c.Fail(10, "no caller name"));
  c.OptionalString(11, "location", kLocation, 25);
  c.OptionalString(12, "voice phone", kVoicePhone, 15);
  c.OptionalString(13, "data phone", kDataPhone, 15);
  if (!c.OptionalNumber(15, "the security level", kSecurity, 2)) return;
  if (!c.OptionalNumber(16, "the number of calls", kCalls, 4)) return;
  c.OptionalString(17, "date of the last call", kLastCallDate, 8, true);
  const std::string graphics = Upper(c.Field(20));
  if (graphics == "GR" || graphics == "RIP") {
    c.SetAnsi(true);
  } else if (graphics != "NG" && graphics != "7E") {
    return void(c.Fail(20, "graphics mode " + Quoted(c.Field(20)) + " is not GR, NG or 7E"));
  }
  if (!c.Number(21, "the page length", 0, 65535, value)) return;
  if (value == 0) {
    c.ScreenLengthDefault(c.Options().ScreenLength);
  } else {
    c.PutNumber(kScreenLength, 2, static_cast<uint32_t>(value));
  }
  if (!c.OptionalNumber(28, "the files uploaded", kUploads, 4) ||
      !c.OptionalNumber(29, "the files downloaded", kDownloads, 4))
    return;
  c.OptionalString(32, "birth date", kBirthDate, 8, true);
  c.OptionalString(45, "time of the last call", kLastCallTime, 5);
  if (!c.OptionalNumber(48, "the kilobytes uploaded", kUploadKb, 4) ||
      !c.OptionalNumber(49, "the kilobytes downloaded", kDownloadKb, 4))
    return;
  c.Missing("flags");
  c.Missing("date of the first call");
}

// DORINFO1.DEF: 1 BBS name, 2 and 3 the sysop's first and last name, 4 port
// (COM0 local), 5 speed ("2400 BAUD,N,8,1"), 6 network, 7 and 8 the caller's
// first and last name, 9 location, 10 graphics (0 ASCII, 1 ANSI, 2 Avatar),
// 11 security level, 12 minutes left, 13 FOSSIL (optional). The node is the
// n of the file's name, DORINFO.DEF being node 1.
void FromDorInfo(Converter& c) {
  int64_t value;
  if (!c.Require(12, "the minutes left")) return;
  if (!c.ComPort(4)) return;
  std::string_view speed = c.Field(5);
  if (speed.empty() || speed[0] < '0' || speed[0] > '9')
    return void(c.Fail(5, Quoted(speed) + " is not a speed such as 2400 BAUD,N,8,1"));
  c.Speed(std::stoll(std::string(speed.substr(0, std::min<size_t>(speed.find_first_not_of("0123456789"), 10)))));
  if (c.Options().Arguments) {
    const std::string name = Upper(c.Options().FileName);
    if (name == "DORINFO.DEF") {
      c.Door().Node = 1;
    } else if (name.size() == 12 && name.starts_with("DORINFO") && name[7] >= '1' && name[7] <= '9') {
      c.Door().Node = static_cast<uint16_t>(name[7] - '0');
    } else {
      return void(c.Fail(0, "the node is not in the file's name " + Quoted(c.Options().FileName) +
                                " (DORINFO1.DEF to DORINFO9.DEF)"));
    }
  }
  std::string name(c.Field(7));
  if (!c.Field(8).empty()) {
    name += ' ';
    name += c.Field(8);
  }
  if (!c.Name(7, name)) return void(c.Fail(7, "no caller name"));
  c.OptionalString(9, "location", kLocation, 25);
  if (!c.Number(10, "the graphics mode", 0, 3, value)) return;
  c.SetAnsi(value != 0);
  if (!c.OptionalNumber(11, "the security level", kSecurity, 2)) return;
  if (!c.Minutes(12)) return;
  for (const char* what : {"data phone", "voice phone", "time of the last call",
                           "date of the last call", "flags", "number of calls", "files uploaded",
                           "files downloaded", "kilobytes uploaded", "kilobytes downloaded",
                           "date of the first call", "birth date"})
    c.Missing(what);
  c.ScreenLengthDefault(c.Options().ScreenLength);
}

}  // namespace

bool KindFromName(std::string_view fileName, DropFileKind& kind) {
  const std::string name = Upper(fileName);
  if (name == "DOOR32.SYS") {
    kind = DropFileKind::Door32Sys;
  } else if (name == "DOOR.SYS") {
    kind = DropFileKind::DoorSys;
  } else if (name.starts_with("DORINFO") && name.ends_with(".DEF")) {
    kind = DropFileKind::DorInfo;
  } else {
    return false;
  }
  return true;
}

bool KindFromWord(std::string_view word, DropFileKind& kind) {
  const std::string w = Upper(word);
  if (w == "DOOR32" || w == "DOOR32.SYS") {
    kind = DropFileKind::Door32Sys;
  } else if (w == "DOORSYS" || w == "DOOR.SYS" || w == "DOOR") {
    kind = DropFileKind::DoorSys;
  } else if (w == "DORINFO" || w == "DORINFO1.DEF") {
    kind = DropFileKind::DorInfo;
  } else {
    return false;
  }
  return true;
}

const char* KindName(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::Door32Sys: return "DOOR32.SYS";
    case DropFileKind::DoorSys: return "DOOR.SYS";
    case DropFileKind::DorInfo: return "DORINFO1.DEF";
  }
  return "";
}

Conversion ConvertDropFile(DropFileKind kind, const std::vector<std::string>& lines,
                           const DropFileOptions& options) {
  Converter converter(kind, lines, options);
  switch (kind) {
    case DropFileKind::Door32Sys: FromDoor32(converter); break;
    case DropFileKind::DoorSys: FromDoorSys(converter); break;
    case DropFileKind::DorInfo: FromDorInfo(converter); break;
  }
  return converter.Finish();
}
