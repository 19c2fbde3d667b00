// The mailer step: the caller goes into record 0 of the mailer's LastCall.Fd
// and gets an entry at the end of its InBound.His. The sysop's own visits are
// not recorded.
#include "bulletins.h"
#include "calendar.h"
#include "data_file.h"
#include "door.h"
#include "dos_path.h"
#include "file_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

uint16_t DialHour(uint16_t hour) { return hour > 12 ? hour - 12 : hour; }

int32_t MailerCallTime(uint16_t year, uint16_t month, uint16_t day, uint16_t dialHour,
                       uint16_t minute, uint16_t second) {
  ShortDay today = 0, epoch = 0;
  DateToShortDay(month, day, year, today);
  DateToShortDay(1, 1, 1970, epoch);
  // 32-bit arithmetic as the mailer keeps it; unsigned so a wrap is defined.
  uint32_t days = static_cast<uint32_t>(static_cast<int32_t>(today) - epoch);
  return static_cast<int32_t>(days * 86400u + dialHour * 3600u + minute * 60u + second);
}

namespace {
// The part of record 0 the door writes; the mailer's data follows from 84.
struct LastCallHead {
  Str<30> CallerName;      //  0
  Str<40> CallerLocation;  // 31
  Word Reserved[4];        // 72
  LongInt CallTime;        // 80
};
static_assert(sizeof(LastCallHead) == 84);
}  // namespace

void PutCallerInLastCall(uint8_t* record, std::string_view name, std::string_view location,
                         int32_t callTime) {
  LastCallHead head;
  std::memcpy(&head, record, sizeof head);
  head.CallerName = name;
  head.CallerLocation = location;
  for (Word& word : head.Reserved) word = 0;
  head.CallTime = callTime;
  std::memcpy(record, &head, sizeof head);
}

InboundHistoryRecord MakeInboundEntry(const ClockReading& clock, const CallerDetails& caller) {
  InboundHistoryRecord entry;
  std::memset(&entry, 0, sizeof entry);
  entry.Year = clock.Year;
  entry.Month = clock.Month;
  entry.Day = clock.Day;
  entry.Hour = DialHour(clock.Hour);
  entry.Minute = clock.Minute;
  entry.Second = clock.Second;
  entry.EntryKind = 0;
  entry.Node = caller.Node;
  entry.Baud = caller.Baud;
  entry.Times = static_cast<uint16_t>(caller.Calls);
  entry.CallerName = caller.Name;
  entry.CallerLocation = caller.Location;
  entry.DownloadsK = caller.DownloadsK;
  entry.UploadsK = caller.UploadsK;
  return entry;
}

InboundHistoryRecord InboundPlaceholder() {
  InboundHistoryRecord record;
  std::memset(&record, 0, sizeof record);
  record.Year = 1980;
  record.Month = 1;
  record.Day = 1;
  return record;
}

namespace {

// A file the mailer's history could not take (a full disk, the file-size
// limit) does not cost the caller the call: the file is as it was, the
// sysop is told, and the door goes on. The pause lets a sysop at the
// console read it before the frame is drawn.
void CallNotLogged(const std::string& file, const std::string& path) {
  const std::string problem = FileProblem(path, errno);
  ShowLocalError("Error: Call not logged in " + file + "!!!");
  TellStandardError("Heraldix: " + problem + "\n");
  DoorDelay(1500);
}

}  // namespace

void LogCallToMailer() {
  const char* mailerDir = std::getenv("FD");
  if (mailerDir == nullptr || *mailerDir == '\0') {
    ErrorExit("FD environment variable not found...", mailerDir ? "FD is empty" : "FD is not set");
  }
  const bool sysop = Door.UserName.View() == Config.SysOpName.View();
  const ClockReading now = ReadClock();

  SharedRecordFile lastCall;
  const std::string lastCallPath = ResolvePath(JoinPath(mailerDir, "LastCall.Fd"));
  if (lastCall.Open(lastCallPath) != SharedFileOpen::Opened) {
    ErrorExit("LastCall.Fd not found or locked", FileProblem(lastCallPath, errno));
  }
  uint8_t record[LastCallRecordSize];
  if (!lastCall.ReadAt(0, record, sizeof record)) ShortFileExit(lastCallPath, LastCallRecordSize);
  uint8_t old[LastCallRecordSize];
  std::memcpy(old, record, sizeof old);
  PutCallerInLastCall(record, Door.UserName.View(), Door.UserLocation.View(),
                      MailerCallTime(now.Year, now.Month, now.Day, DialHour(now.Hour), now.Minute,
                                     now.Second));
  const bool lastCallWritten = sysop || lastCall.ReplaceAt(0, record, old, sizeof record);
  lastCall.Close();
  if (!lastCallWritten) CallNotLogged("LastCall.Fd", lastCallPath);

  const std::string historyPath = ResolvePath(JoinPath(mailerDir, "InBound.His"));
  SharedRecordFile history;
  SharedFileOpen opened = history.Open(historyPath);
  if (opened == SharedFileOpen::Missing) {
    const InboundHistoryRecord placeholder = InboundPlaceholder();
    if (CreateFileWith(historyPath, &placeholder, sizeof placeholder)) opened = history.Open(historyPath);
  }
  if (opened != SharedFileOpen::Opened) ErrorExit("InBound.His locked!!!", FileProblem(historyPath, errno));
  const InboundHistoryRecord entry = MakeInboundEntry(
      now, {Door.UserName.View(), Door.UserLocation.View(), static_cast<uint16_t>(Door.NodeNumber),
            Door.BaudRate, Door.ExitInfoImage.TimesCalled, Door.ExitInfoImage.DownloadsK,
            Door.ExitInfoImage.UploadsK});
  const bool appended = sysop || history.AppendRecord(&entry, sizeof entry);
  history.Close();
  if (!appended) CallNotLogged("InBound.His", historyPath);
}
