// PutString, ShowFile and the news body write runs of bytes. Whatever they
// are given, the caller's bytes and the local screen must be those of the
// same characters written one by one with PutChar (RemotePutChar and
// LocalPutChar for a screen file, one body character at a time for the
// news), while the pump passes and draws the status row between runs; and
// a news body's page checks and key polls must act between the same two
// characters.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bulletin_system.h"
#include "bulletins.h"
#include "caller_line.h"
#include "console.h"
#include "door.h"
#include "door_run.h"
#include "event_pump.h"
#include "scratch_directory.h"
#include "sound.h"
#include "text_screen.h"

namespace {

// A clock that moves one millisecond each time it is read: the pump passes
// at every clock look.
class StepClock final : public PumpClock {
 public:
  LocalClock Wall() override { return LocalClock{}; }
  int64_t Millis() override { return ++millis; }
  int64_t millis = 0;
};

// Every pass of the pump asks whether the timer is hooked: each pass is
// counted, and every 7th draws on the status row as the sysop's status line
// does between two runs.
class PassLog final : public PumpHandlers {
 public:
  bool TimerHooked() override {
    TextScreen& s = *Machine.Screen;
    if (++passes % 7 == 0) {
      TextScreen::State state = s.SaveState();
      s.SetWindow(1, 25, TextScreen::Columns, 25);
      s.SetAttribute(0x1E);
      s.WriteText("pass " + std::to_string(passes));
      s.RestoreState(state);
    }
    return false;
  }
  void TimerTick(uint32_t) override {}
  bool KeyboardHooked() override { return false; }
  bool KeyPressed(const PcKey&) override { return false; }
  int passes = 0;
};

struct Setting {
  const char* name;
  bool ansi;
  bool telnet;
  bool local;    // Baud 0: no line, nothing for the caller
  bool leaving;  // no checks at all
  bool narrowWindow;
};

struct Outcome {
  std::string caller;
  TextScreen::Cells cells;
  TextScreen::State state;
  int passes = 0;
};

// Text that touches every branch: plain runs short and long (the run
// paths take sixteen bytes a step), line ends, the interpreter's controls,
// escape sequences whole, cut short and split across strings, 255
// (doubled for telnet), and strings past 255 characters.
std::string RandomText(std::mt19937& random, bool forFile) {
  static const char* const pieces[] = {"\x1b[1;31m", "\x1b[0m", "\x1b[2J", "\x1b[K", "\x1b[5;10H", "\x1b[s",
                                       "\x1b[u", "\x1b[3A", "\x1b[44;33;1m", "\x1b[", "\x1b[1;", "\x1b",
                                       "\x1b[\"x\"m", "\x1b[=3h", "\x1b[2L", "\x1b[M"};
  std::uniform_int_distribution<int> kind(0, 19), letter(32, 126), high(128, 255), size(0, 300);
  std::string text;
  int length = size(random);
  while (static_cast<int>(text.size()) < length) {
    switch (kind(random)) {
      case 0: text += '\r'; break;
      case 1: text += '\n'; break;
      case 2: text += static_cast<char>(std::uniform_int_distribution<int>(7, 9)(random)); break;
      case 3: text += pieces[std::uniform_int_distribution<int>(0, 15)(random)]; break;
      case 4: text += static_cast<char>(high(random)); break;
      case 5: text += '\xff'; break;
      case 6: text += forFile ? "\x06" "A" : "\x02"; break;
      case 7: text += forFile ? "\x0c" : "\x10"; break;
      case 8:
        for (int n = std::uniform_int_distribution<int>(10, 90)(random); n > 0; --n) {
          text += static_cast<char>(letter(random));
        }
        break;
      default: text += static_cast<char>(letter(random)); break;
    }
  }
  return text;
}

class OutputRunTest : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    oldDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  void TearDown() override {
    if (Machine.Pump) ShutDownMachine();
    if (caller_ >= 0) close(caller_);
    std::filesystem::current_path(oldDirectory_);
  }

  void Start() {
    const Setting& s = GetParam();
    if (Machine.Pump) ShutDownMachine();
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
    // The pump under test: the step clock, the pass log.
    clock_ = StepClock{};
    log_ = PassLog{};
    MachineServices services{.LocalConsole = MakeHeadlessConsole(), .Handlers = &log_, .Clock = &clock_};
    CommandLineValues values{.Port = 0, .Baud = 0, .RestTime = 30, .Node = 0};
    if (!s.local) {
      values.Port = 1;
      values.Baud = 2400;
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      int room = 1 << 22;  // the whole output fits: the test reads it at the end
      setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
      caller_ = fds[0];
      services.Line = std::make_unique<CallerLine>(fds[1], fds[1], true, s.telnet, "test");
    }
    StartMachine(values, std::move(services));
    TakeExitInfo(MakeExitInfoRecord({.Name = "Ann Caller", .Ansi = s.ansi}));
    StartCall();
    if (s.narrowWindow) Machine.Screen->SetWindow(7, 3, 61, 12);
    Door.Leaving = s.leaving;
  }

  Outcome Finish() {
    Outcome out;
    if (Machine.Line) Machine.Pump->DrainLine();
    char buffer[65536];
    for (ssize_t n; caller_ >= 0 && (n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      out.caller.append(buffer, static_cast<size_t>(n));
    }
    out.cells = Machine.Screen->AllCells();
    out.state = Machine.Screen->SaveState();
    out.passes = log_.passes;
    return out;
  }

  // The status row (25) shows the passes, which fall at other moments.
  static void Expect(const Outcome& runs, const Outcome& single) {
    EXPECT_EQ(runs.caller, single.caller);
    EXPECT_TRUE(std::equal(runs.cells.begin(), runs.cells.end() - TextScreen::Columns, single.cells.begin()));
    EXPECT_EQ(runs.state.CursorX, single.state.CursorX);
    EXPECT_EQ(runs.state.CursorY, single.state.CursorY);
    EXPECT_EQ(runs.state.Attr, single.state.Attr);
    EXPECT_EQ(runs.state.Left, single.state.Left);
    EXPECT_EQ(runs.state.Bottom, single.state.Bottom);
  }

  ScratchDirectory dir_;
  std::filesystem::path oldDirectory_;
  int caller_ = -1;
  StepClock clock_;
  PassLog log_;
};

// PutString written the plain way: character by character through PutChar.
void PutStringOneByOne(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 27 && !Door.AnsiCaller) {
      while (i < text.size() && text[i] != 'm' && text[i] != 'J') ++i;
      continue;
    }
    PutChar(static_cast<uint8_t>(text[i]));
  }
}

// ShowFile's bytes the plain way (no Ctrl-A in these files).
void ShowBytesOneByOne(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(bytes[i]);
    if (ch == 26) break;
    if (ch == 6) {
      if (i + 1 == bytes.size() || bytes[i + 1] == 26) return;
      if (bytes[++i] == 'A') PutStringOneByOne(Door.UserName.View());
      continue;
    }
    if (ch == 12) {
      if (CarrierPresent()) RemotePutChar(12);
      Machine.Screen->ClearWindow();
      continue;
    }
    if (CarrierPresent()) RemotePutChar(ch);
    LocalPutChar(ch);
  }
}

TEST_P(OutputRunTest, PutStringMatchesCharacterByCharacter) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::string> texts;
    std::mt19937 random(seed);
    // Enough to fill a socket line's transmit buffer a few times over.
    for (size_t total = 0; total < 3 * CallerLine::SocketTransmitCapacity; total += texts.back().size()) {
      texts.push_back(RandomText(random, false));
    }

    Start();
    for (const std::string& t : texts) PutString(t);
    Outcome runs = Finish();
    Start();
    for (const std::string& t : texts) PutStringOneByOne(t);
    Outcome single = Finish();

    if (!GetParam().leaving) {
      ASSERT_GT(runs.passes, 0);
    }
    if (!GetParam().local) {
      ASSERT_GT(single.caller.size(), Machine.Line->TransmitCapacity());
    }
    Expect(runs, single);
  }
}

TEST_P(OutputRunTest, ShowFileMatchesByteByByte) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::string bytes;
    for (int i = 0; i < 80; ++i) bytes += RandomText(random, true);
    bytes += seed % 2 ? "\x1a" "after the end" : "\x06";
    const char* name = GetParam().ansi ? "SCREEN.ANS" : "SCREEN.ASC";
    std::ofstream(name, std::ios::binary) << bytes;

    Start();
    ShowFile("SCREEN");
    Outcome runs = Finish();
    Start();
    ShowBytesOneByOne(bytes);
    Outcome single = Finish();
    Expect(runs, single);
  }
}

// A code's colour as the door must send it, from the configuration's two
// strings and the fixed ones.
std::string_view CodeColour(NewsCode code) {
  switch (code) {
    case NewsCode::Normal: return Config.NormalCharColor.View();
    case NewsCode::Bold: return Config.BoldCharColor.View();
    case NewsCode::Blink: return "\x1b[5m";
    case NewsCode::Blue: return "\x1b[1;34m";
    case NewsCode::Green: return "\x1b[1;32m";
    case NewsCode::Cyan: return "\x1b[1;36m";
    case NewsCode::Red: return "\x1b[1;31m";
    case NewsCode::Magenta: return "\x1b[1;35m";
    case NewsCode::Yellow: return "\x1b[1;33m";
    case NewsCode::White: return "\x1b[1;37m";
  }
  return {};
}

// A news body the plain way, one character at a time: a key poll before
// each, a page check after each, each code's colour through PutString.
class BodyOneByOne {
 public:
  explicit BodyOneByOne(const NewsItem& item) : item_(item) {}
  void Colour(NewsCode code) { PutString(CodeColour(code)); }
  void PollKey() {
    if (CallerKeyWaiting() && CarrierPresent()) FossilReadChar();
    else if (LocalKeyWaiting()) ReadLocalKey();
  }
  void Char(const uint8_t* at) { WriteRun(at, 1); }
  size_t Ahead() const { return 0; }
  void Chars(std::string_view) {}
  void Flush() {}
  void PageCheck() { CheckNewsPage(item_); }

 private:
  const NewsItem& item_;
};

// A body: text with line ends, every code in either case, controls, whole
// and cut sequences, plain runs long and short, high bytes; no "{" but
// after a caret.
std::string RandomBody(std::mt19937& random) {
  static const char* const pieces[] = {"\x1b[1;31m", "\x1b[0m", "\x1b[2J", "\x1b[K", "\x1b[5;10H", "\x1b[s",
                                       "\x1b[u", "\x1b[3A", "\x1b[44;33;1m", "\x1b[", "\x1b[1;", "\x1b",
                                       "\x1b[\"x\"m", "\x1b[=3h", "\x1b[2L", "\x1b[M", "\x1b[20;1H"};
  static const std::string_view codes = "-+*BGCRMYWbgcrmyw^{x";
  std::uniform_int_distribution<int> kind(0, 15), letter(32, 126), high(128, 255);
  std::uniform_int_distribution<size_t> code(0, codes.size() - 1);
  std::string body;
  for (int n = std::uniform_int_distribution<int>(500, 4000)(random); static_cast<int>(body.size()) < n;) {
    switch (kind(random)) {
      case 0: body += "\r\n"; break;
      case 1: body += '\n'; break;
      case 2: body += static_cast<char>(std::uniform_int_distribution<int>(1, 31)(random)); break;
      case 3: body += pieces[std::uniform_int_distribution<int>(0, 16)(random)]; break;
      case 4: body += static_cast<char>(high(random)); break;
      case 5: body += std::string("^") + codes[code(random)]; break;
      case 6:
        for (int k = std::uniform_int_distribution<int>(10, 120)(random); k > 0; --k) {
          body += static_cast<char>(letter(random));
        }
        break;
      default: {
        const char ch = static_cast<char>(letter(random));
        body += ch == '{' ? 'x' : ch;
        break;
      }
    }
  }
  std::replace(body.begin(), body.end(), '\x1a', 'z');
  std::replace(body.begin(), body.end(), '{', '(');
  return body + "\r\n";
}

// The door's news body against the same body one character at a time, on
// the door's own screens and line. The caller answers each Pause prompt
// once it has arrived: the body takes every key that comes while it runs.
class NewsBodyRunTest : public OutputRunTest {
 protected:
  void StartNews(const ConfigRecord& config) {
    Start();
    Config = config;
    Door.ScreenLength = 18;  // the last row of a page; the prompt on row 20
    prompt_ = GetParam().ansi ? "\x1b[20;76H" : std::string(Config.PauseLabel.View()) + " ";
    received_.clear();
    prompts_ = 0;
    ASSERT_EQ(pipe(wake_), 0);
    reader_ = std::thread([this] { AnswerPrompts(); });
  }
  // What the caller got, once the door has written everything.
  Outcome FinishNews() {
    Machine.Pump->DrainLine();
    StopReader();
    Outcome out = Finish();
    out.caller = received_ + out.caller;
    return out;
  }
  void TearDown() override {
    StopReader();
    OutputRunTest::TearDown();
  }
  int prompts_ = 0;  // answered

 private:
  void StopReader() {
    if (!reader_.joinable()) return;
    ASSERT_EQ(write(wake_[1], "", 1), 1);
    reader_.join();
    close(wake_[0]);
    close(wake_[1]);
  }
  void AnswerPrompts() {
    size_t answered = 0;
    for (bool stopping = false;;) {
      pollfd ready[2] = {{caller_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(ready, 2, -1);
      stopping = stopping || ready[1].revents != 0;
      char buffer[65536];
      const ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) received_.append(buffer, static_cast<size_t>(n));
      else if (stopping) return;
      if (received_.size() > answered && received_.ends_with(prompt_)) {
        answered = received_.size();
        ++prompts_;
        send(caller_, " ", 1, MSG_NOSIGNAL);
      }
    }
  }

  std::thread reader_;
  int wake_[2] = {-1, -1};
  std::string prompt_, received_;
};

TEST_P(NewsBodyRunTest, MatchesCharacterByCharacter) {
  // The shipped colours, which only colour; colours that move the cursor
  // along its row or leave a sequence open; and one that moves it a row down.
  ConfigRecord shipped{};
  DefaultConfig(shipped);
  shipped.NormalCharColor = "\x1b[0;36;40m";
  shipped.BoldCharColor = "\x1b[1;33;44m";
  shipped.PauseLabel = "<Pause>";
  ConfigRecord odd = shipped, rowDown = shipped;
  odd.NormalCharColor = "\x1b[0;32m\x1b[3C";
  odd.BoldCharColor = "\x1b[1;";
  rowDown.BoldCharColor = "\x1b[1;35m\r";
  const std::pair<const char*, const ConfigRecord*> kConfigs[] = {
      {"shipped colours", &shipped}, {"odd colours", &odd}, {"a colour a row down", &rowDown}};
  NewsItem item;
  item.NewsDate = "5 Jul";
  item.NewsTitle = "The news";
  int allPauses = 0;
  for (const auto& [name, config] : kConfigs) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      const std::string body = RandomBody(random);

      StartNews(*config);
      NewsFile singleFile(body);
      BodyOneByOne oneByOne(item);
      const uint8_t singleEnd = WalkNewsBody(singleFile, Door.AnsiCaller, oneByOne);
      const Outcome single = FinishNews();
      const int pauses = prompts_;
      allPauses += pauses;

      // The file whole, and read in pieces of a few bytes into windows of
      // 64, so runs meet window ends.
      for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "read in windows" : "read whole");
        size_t given = 0;
        NewsFile::Source pieces = [&](char* buffer, size_t room) {
          const size_t n = std::min({room, body.size() - given, given % 7 + 1});
          std::memcpy(buffer, body.data() + given, n);
          given += n;
          return n;
        };
        NewsFile runsFile = streamed ? NewsFile(pieces, 64) : NewsFile(body);
        StartNews(*config);
        const uint8_t runsEnd = ShowNewsBody(runsFile, item, NewsColours(Config));
        const Outcome runs = FinishNews();
        EXPECT_EQ(runsEnd, singleEnd);
        EXPECT_EQ(prompts_, pauses);
        ASSERT_TRUE(runs.caller == single.caller) << FirstDifference(runs.caller, single.caller);
        Expect(runs, single);
      }
    }
  }
  EXPECT_GT(allPauses, 90);  // the page breaks are met often
}

const Setting Settings[] = {
    {"Ansi", true, false, false, false, false},
    {"Ascii", false, false, false, false, false},
    {"AnsiTelnet", true, true, false, false, false},
    {"AsciiTelnetNarrowWindow", false, true, false, false, true},
    {"LocalMode", true, false, true, false, false},
    {"Leaving", true, false, false, true, false},
    {"NarrowWindow", true, false, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Settings, OutputRunTest, ::testing::ValuesIn(Settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// A news body waits at its page breaks for the caller: a caller's line.
const Setting NewsSettings[] = {
    {"Ansi", true, false, false, false, false},
    {"Ascii", false, false, false, false, false},
    {"AnsiTelnet", true, true, false, false, false},
    {"Leaving", true, false, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Settings, NewsBodyRunTest, ::testing::ValuesIn(NewsSettings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
