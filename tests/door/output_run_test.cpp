// PutString and ShowFile write runs of quiet characters at once. Whatever
// they are given, the caller's bytes, the local screen and the moments the
// event pump passes must be those of the same characters written one by one
// with PutChar (and RemotePutChar/LocalPutChar for a screen file).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "caller_line.h"
#include "console.h"
#include "door.h"
#include "event_pump.h"
#include "scratch_directory.h"
#include "text_screen.h"

namespace {

// A clock that moves one millisecond each time it is read: the pump passes
// at the same output characters whenever it is read the same way.
class StepClock final : public PumpClock {
 public:
  LocalClock Wall() override { return LocalClock{}; }
  int64_t Millis() override { return ++millis; }
  int64_t millis = 0;
};

// Every pass of the pump asks whether the timer is hooked: each pass notes
// where the output stood, and every 7th pass draws on the status row as the
// sysop's status line does between two characters.
class PassLog final : public PumpHandlers {
 public:
  bool TimerHooked() override {
    TextScreen& s = *Machine.Screen;
    passes.emplace_back(s.CursorScreenColumn(), s.CursorScreenRow(),
                        Machine.Line ? Machine.Line->TransmitLength() : 0);
    if (passes.size() % 7 == 0) {
      TextScreen::State state = s.SaveState();
      s.SetWindow(1, 25, TextScreen::Columns, 25);
      s.SetAttribute(0x1E);
      s.WriteText("pass " + std::to_string(passes.size()));
      s.RestoreState(state);
    }
    return false;
  }
  void TimerTick(uint32_t) override {}
  bool KeyboardHooked() override { return false; }
  bool KeyPressed(const PcKey&) override { return false; }
  std::vector<std::tuple<int, int, size_t>> passes;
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
  std::vector<std::tuple<int, int, size_t>> passes;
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
    ResetDoorState();
    SetUpMachine(MakeHeadlessConsole());
    // The pump under test: the step clock, the pass log.
    delete Machine.Pump;
    clock_ = StepClock{};
    log_ = PassLog{};
    Machine.Pump = new EventPump(*Machine.Screen, *Machine.LocalConsole, log_, clock_);
    Door.AnsiCaller = s.ansi;
    Door.UserName.Assign("Ann Caller");
    Door.MinutesLeft = Door.MinutesAtStart = 30;
    Door.DoorStarted = true;
    if (s.local) {
      Door.PortParam = 0;
      Door.FossilPort = -1;
    } else {
      Door.PortParam = 1;
      Door.FossilPort = 0;
      Door.BaudRate = 2400;
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      int room = 1 << 22;  // the whole output fits: the test reads it at the end
      setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
      caller_ = fds[0];
      AttachCallerLine(std::make_unique<CallerLine>(fds[1], fds[1], true, s.telnet, "test"));
    }
    if (s.narrowWindow) Machine.Screen->SetWindow(7, 3, 61, 12);
    else Machine.Screen->SetWindow(1, 1, TextScreen::Columns, 23);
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

  static void Expect(const Outcome& runs, const Outcome& single) {
    EXPECT_EQ(runs.caller, single.caller);
    EXPECT_TRUE(runs.cells == single.cells);
    EXPECT_EQ(runs.state.CursorX, single.state.CursorX);
    EXPECT_EQ(runs.state.CursorY, single.state.CursorY);
    EXPECT_EQ(runs.state.Attr, single.state.Attr);
    EXPECT_EQ(runs.state.Left, single.state.Left);
    EXPECT_EQ(runs.state.Bottom, single.state.Bottom);
    EXPECT_EQ(runs.passes, single.passes);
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
      ASSERT_FALSE(single.passes.empty());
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

}  // namespace
