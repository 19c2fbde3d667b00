#include "yester.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ansi.h"
#include "atomic_file.h"
#include "config.h"
#include "data_file.h"
#include "dos_path.h"
#include "file_lock.h"
#include "inbound.h"
#include "key_watch.h"
#include "poll_wait.h"
#include "report.h"
#include "sound.h"
#include "text_screen.h"

namespace {

// The screen: the status area with the banner and the progress messages,
// one bar row naming the stage, and the preview window below it.
constexpr int StatusBottom = 8;
constexpr int BarRow = 9;
constexpr int PreviewTop = 10;
constexpr uint8_t PlainAttr = 0x07;
constexpr uint8_t BarAttr = 0x70;
constexpr uint8_t StatusAttr = 0x0A;
constexpr int StageWaitMilliseconds = 1000;

// A report file, written through a block buffer; the bytes are those of the
// report-character routine, in order, whatever the block size. It is made
// beside the old report and takes its place only when whole: a run that
// fails or is aborted (a full disk, the file-size limit, a key) leaves
// yesterday's report for the BBS to show, never a cut one.
class ReportFile {
 public:
  bool Create(const std::string& path, std::string& error) {
    buffer_.clear();
    error_.clear();
    return file_.Begin(path, &error);
  }
  void Put(uint8_t ch) {
    buffer_.push_back(static_cast<char>(ch));
    if (buffer_.size() >= BlockSize) Flush();
  }
  // Puts the report in place; false when any byte could not be written.
  bool Close(std::string& error) {
    Flush();
    if (file_.Finish(&error) == FileWrite::Written) return true;
    if (error.empty()) error = error_;
    return false;
  }
  void Abandon() {
    buffer_.clear();
    file_.Abandon();
  }

 private:
  static constexpr size_t BlockSize = 64 * 1024;
  void Flush() {
    if (!buffer_.empty()) file_.Write(buffer_, &error_);
    buffer_.clear();
  }

  FileReplacement file_;
  std::string buffer_;
  std::string error_;  // the first write's failure, which Finish then reports
};

// Where an error message goes: the screen as it stands (before the layout),
// the whole screen in light grey, or the preview window.
enum class Where { Screen, WholeScreen, Preview };

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

CalendarDate Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  CalendarDate today;
  if (!local) return today;  // a clock beyond the calendar: no day is listed
  today.Year = static_cast<uint16_t>(local->tm_year + 1900);
  today.Month = static_cast<uint16_t>(local->tm_mon + 1);
  today.Day = static_cast<uint16_t>(local->tm_mday);
  today.WeekDay = local->tm_wday;
  return today;
}

class Yester {
 public:
  Yester(Console& console, std::string& detail) : console_(console), keys_(console, screen_), detail_(detail) {}

  int Run(int argc, char** argv) {
    const std::string home = HeraldixDirectoryFromEnvironment();
    if (home.empty()) {
      return Fail(Where::Screen, "Heraldix environment variable not found...", 1, HeraldixVariableProblem());
    }

    const std::string name = argc > 1 && argv[1][0] != '\0' ? argv[1] : DefaultConfigName;
    const std::string configPath = ResolvePath(JoinPath(home, name));
    std::FILE* configFile = OpenDataFile(configPath, DataAccess::Read);
    const int openError = errno;
    const bool configOpened = configFile != nullptr;
    switch (ReadConfigFile(configFile, config_)) {
      case RecordRead::Ok: break;
      case RecordRead::CannotOpen:
        return Fail(Where::Screen, "Error: " + name + " not found!!!", 1,
                    FileProblem(configPath, configOpened ? errno : openError));
      case RecordRead::Short:
        return Fail(Where::Screen, ShortFileMessage(name), 100,
                    ShortFileProblem(configPath, DataFileSize(configPath).value_or(0), sizeof(ConfigRecord)));
    }

    txtDir_ = config_.TxtFilesDir.ToString();
    ansPath_ = ResolvePath(txtDir_ + "Yesterda.Ans");
    std::string error;
    if (!out_.Create(ansPath_, error)) return CannotOpen("Yesterda.Ans", error);

    LayOutScreen();
    if (int code = WriteReport(); code >= 0) return code;
    if (!out_.Close(error)) {
      return Fail(Where::WholeScreen, "Error: Cannot write " + txtDir_ + "Yesterda.Ans!!!", 1, error);
    }
    Wait();
    return WriteAsciiCopy();
  }

 private:
  void LayOutScreen() {
    screen_.SetWindow(1, 1, TextScreen::Columns, TextScreen::Rows);
    Bar("ANSI");
    screen_.SetWindow(1, 1, TextScreen::Columns, StatusBottom);
    screen_.SetAttribute(PlainAttr);
    screen_.ClearWindow();
    screen_.SetAttribute(BarAttr);
    screen_.MoveCursor(1, 1);
    screen_.WriteText(ScreenBanner);
    Status(3, "Creating Yesterda.Ans ...");
    screen_.SetWindow(1, PreviewTop, TextScreen::Columns, TextScreen::Rows);
    screen_.ClearWindow();
  }

  // Pre: the window is the whole screen.
  void Bar(std::string_view stage) {
    screen_.SetAttribute(BarAttr);
    screen_.MoveCursor(1, BarRow);
    screen_.WriteText(std::string(TextScreen::Columns - 1 - stage.size(), ' '));
    screen_.WriteText(stage);
    screen_.WriteText(" ");
  }

  // Pre: the window is the status area.
  void Status(int row, std::string_view text) {
    screen_.SetAttribute(StatusAttr);
    screen_.MoveCursor(7, row);
    screen_.WriteText(text);
  }

  // -1 when the report is complete, else the exit code.
  int WriteReport() {
    if (!Put(ReportHead())) return Aborted();

    const std::string mailer = Environment("FD");
    if (mailer.empty()) {
      return Fail(Where::Preview, "FD environment variable not found...", 1,
                  std::getenv("FD") ? "FD is empty" : "FD is not set");
    }
    const std::string historyPath = ResolvePath(JoinPath(mailer, "InBound.His"));
    // Held while the history is read: a door appending meanwhile waits, so
    // its record is never met half written (a false fragment).
    const SharedReadLock appendsWait(historyPath);
    InboundHistoryReader history;
    std::FILE* historyFile = OpenDataFile(historyPath, DataAccess::Read);
    const int historyError = errno;
    if (!history.Open(historyFile)) {
      return Fail(Where::Preview, "InBound.His not found or locked", 1, FileProblem(historyPath, historyError));
    }

    const CalendarDate today = Today();
    if (!Put(ReportTitle(config_, today)) || !Put(ReportHeadings(config_))) return Aborted();

    const CalendarDate yesterday = DayBefore(today);
    const std::string_view sysOp = config_.SysOpName.View();
    InboundHistoryRecord record;
    for (;;) {
      switch (history.Next(record)) {
        case InboundHistoryReader::Step::Record:
          if (ListedCaller(record, sysOp, yesterday) && !Put(CallerLine(record))) return Aborted();
          continue;
        case InboundHistoryReader::Step::End:
          return -1;
        case InboundHistoryReader::Step::Fragment:
          return Fail(Where::Preview, ShortFileMessage("InBound.His"), 100,
                      HostPath(historyPath) + ": ends in a fragment of a record of " +
                          std::to_string(sizeof(InboundHistoryRecord)));
      }
    }
  }

  int WriteAsciiCopy() {
    screen_.SetWindow(1, 1, TextScreen::Columns, StatusBottom);
    Status(5, "Creating Yesterda.Asc ...");
    screen_.SetWindow(1, 1, TextScreen::Columns, TextScreen::Rows);
    Bar("ASCII");
    screen_.SetWindow(1, PreviewTop, TextScreen::Columns, TextScreen::Rows);
    screen_.SetAttribute(PlainAttr);
    screen_.ClearWindow();

    std::FILE* ans = OpenDataFile(ansPath_, DataAccess::Read);
    if (!ans) return CannotOpen("Yesterda.Ans", FileProblem(ansPath_, errno));
    std::string error;
    if (!out_.Create(ResolvePath(txtDir_ + "Yesterda.Asc"), error)) {
      std::fclose(ans);
      return CannotOpen("Yesterda.Asc", error);
    }
    screen_.SetAttribute(PlainAttr);

    AsciiCopyFilter filter;
    std::vector<char> block(64 * 1024);
    bool ended = false;
    bool aborted = false;
    while (!ended && !aborted) {
      const size_t got = std::fread(block.data(), 1, block.size(), ans);
      if (got == 0) break;
      for (size_t i = 0; i < got && !ended && !aborted; ++i) {
        const uint8_t ch = static_cast<uint8_t>(block[i]);
        switch (filter.Feed(ch)) {
          case AsciiCopyFilter::Verdict::Copy: aborted = !Put(ch); break;
          case AsciiCopyFilter::Verdict::Drop: break;
          case AsciiCopyFilter::Verdict::End: ended = true; break;
        }
      }
    }
    const bool readFailed = std::ferror(ans) != 0;
    const int readError = errno;
    std::fclose(ans);
    if (aborted) return Aborted();
    if (readFailed) return Fail(Where::WholeScreen, ShortFileMessage("Yesterda.Ans"), 100, FileProblem(ansPath_, readError));
    if (!out_.Close(error)) {
      return Fail(Where::WholeScreen, "Error: Cannot write " + txtDir_ + "Yesterda.Asc!!!", 1, error);
    }
    Wait();

    screen_.SetWindow(1, 1, TextScreen::Columns, StatusBottom);
    Status(7, "Successful ...");
    screen_.SetWindow(1, BarRow, TextScreen::Columns, TextScreen::Rows);
    screen_.SetAttribute(PlainAttr);
    screen_.ClearWindow();
    keys_.Draw();
    return 0;
  }

  // The report-character routine: the file, the preview, then the keyboard.
  bool Put(uint8_t ch) {
    out_.Put(ch);
    ansi_.WriteChar(ch);
    return !keys_.KeyWaiting();
  }
  bool Put(std::string_view text) {
    for (char ch : text) {
      if (!Put(static_cast<uint8_t>(ch))) return false;
    }
    return true;
  }

  void Wait() {
    keys_.Draw();
    WaitMilliseconds(StageWaitMilliseconds);
  }

  int CannotOpen(std::string_view file, const std::string& detail) {
    return Fail(Where::WholeScreen, "Error: Cannot open " + txtDir_ + std::string(file) + "!!!", 1, detail);
  }
  // The waiting key stays unread for whatever runs next.
  int Aborted() { return Fail(Where::WholeScreen, "Operation aborted!!!", 1); }

  // A report file open at that moment is dropped; the old one stays.
  // detail goes to standard error after the message, once the terminal is
  // back (RunYester's caller writes it).
  int Fail(Where where, const std::string& message, int code, const std::string& detail = "") {
    out_.Abandon();
    detail_ = detail;
    if (where == Where::WholeScreen) {
      screen_.SetAttribute(PlainAttr);
      screen_.SetWindow(1, 1, TextScreen::Columns, TextScreen::Rows);
    } else if (where == Where::Preview) {
      screen_.SetWindow(1, PreviewTop, TextScreen::Columns, TextScreen::Rows);
    }
    screen_.ClearWindow();
    screen_.WriteText("\r\n");
    screen_.WriteText(message);
    screen_.WriteText("\r\n");
    keys_.Draw();
    if (console_.Headless()) std::fprintf(stderr, "%s\n", message.c_str());
    return code;
  }

  TextScreen screen_;
  SilentSound sound_;  // a bell byte in a caller's name is neither sounded nor waited for
  AnsiInterpreter ansi_{screen_, sound_};  // the preview of every report character
  Console& console_;
  KeyWatch keys_;
  ConfigRecord config_{};
  ReportFile out_;
  std::string& detail_;
  std::string txtDir_;
  std::string ansPath_;
};

}  // namespace

int RunYester(int argc, char** argv, Console& console, std::string& detail) {
  Yester run(console, detail);
  return run.Run(argc, argv);
}
