// The quote-and-birthday section: the date line, the quote of the day, the
// birthday list of BIRTH.DAT and the caller's greeting screen.
#include <cerrno>

#include "bulletins.h"
#include "data_file.h"
#include "door.h"

size_t BirthdayDots(size_t nameLength) { return nameLength < 36 ? 36 - nameLength : 0; }

namespace {

constexpr char BirthDatMissing[] = "Error: Birth.Dat not found!!!";

std::vector<BirthdayRecord> ReadBirthDat() {
  const std::string path = DoorFilePath("BIRTH.DAT");
  std::optional<std::string> birthDat = ReadWholeDataFile(path);
  if (!birthDat) ErrorExit(BirthDatMissing, FileProblem(path, errno));
  return WholeRecords<BirthdayRecord>(*birthDat);
}

// BIRTH.DAT holds no whole record: opened, and its size looked at.
bool BirthDatEmpty() {
  const std::string path = DoorFilePath("BIRTH.DAT");
  const std::optional<uint64_t> size = DataFileSize(path);
  if (!size) ErrorExit(BirthDatMissing, FileProblem(path, errno));
  return *size < sizeof(BirthdayRecord);
}

// A TEXT.DAT without a single whole quote leaves the quote out for this
// run, as an empty BIRTH.DAT leaves out the list. A missing one is reported
// where the quote is read.
bool QuoteCollectionEmpty() {
  const std::optional<uint64_t> size = DataFileSize(DoorFilePath("TEXT.DAT"));
  return size && *size < sizeof(QuoteRecord);
}

}  // namespace

void ShowBirthdays(int& pageRow) {
  NewLine();
  PutString(Config.BirthdayTitleColor.View());
  PutString("   ");
  PutString(Config.BirthdaysLabel.View());
  NewLine();
  PutString(Config.BirthdayUnderlineColor.View());
  PutString("   ");
  for (size_t i = 0; i < Config.BirthdaysLabel.Size(); ++i) PutChar(Config.BirthdayUnderlineChar);
  NewLine();
  NewLine();

  const std::vector<BirthdayRecord> records = ReadBirthDat();
  for (size_t i = 0; i < records.size(); ++i) {
    const BirthdayRecord& record = records[i];
    if (record.Name.View() == Door.UserName.View()) Door.CallerHasBirthday = true;
    PutString(Config.BirthdayNameColor.View());
    PutString(std::string(16, ' '));
    PutString(record.Name.View());
    PutString(" ");
    PutString(Config.NormalCharColor.View());
    PutString(std::string(BirthdayDots(record.Name.Size()), '.'));
    PutString(Config.BirthdayDateColor.View());
    PutString(" ");
    PutString(record.BirthDate.View());
    NewLine();
    pageRow = Door.AnsiCaller ? CursorRow() : pageRow + 1;
    if (pageRow > Door.ScreenLength && i + 1 < records.size()) BreakListPage(pageRow);
  }
}

void ShowQuoteAndBirthdays() {
  if (BirthDatEmpty()) Config.BirthdayOn = 0;
  if (Config.QuoteOn && QuoteCollectionEmpty()) Config.QuoteOn = 0;
  if (!Config.QuoteOn && !Config.BirthdayOn) return;

  const int lastRow = Door.ScreenLength;
  if (Door.AnsiCaller) {
    ClearRows(2, 2);
    ShowDateLine();
    CursorTo(4, 1);
  } else {
    ShowPlainDateHead();
  }
  int pageRow = 8;
  if (Config.QuoteOn && Config.BirthdayOn) {
    ShowQuote(pageRow);
    if (pageRow <= lastRow - 6) {
      pageRow += 6;  // the author line and the list's title
    } else {
      PausePrompt();
      if (Door.AnsiCaller) {
        ClearRows(4, static_cast<uint8_t>(lastRow));
      } else {
        ShowPlainDateHead();
        pageRow = 8;
      }
    }
  } else if (Config.QuoteOn) {
    ShowQuote(pageRow);
  }
  if (Config.BirthdayOn) ShowBirthdays(pageRow);

  if ((Config.QuoteOn && Config.QuoteContinue) || (Config.BirthdayOn && Config.BirthdayContinue)) {
    ContinuePrompt();
    return;
  }
  PausePrompt();
  if (Door.CallerHasBirthday && Config.BirthdayScreenOn) {
    ClearScreen();
    ShowFile(Config.TxtFilesDir.ToString() + "HXBIRTH");
    if (Config.NewsOn) DrawFrame();
  }
}
