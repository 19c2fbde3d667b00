// The console on a pseudo-terminal inside the test: what it writes, how it
// waits for keys, and the errors of ConsoleFromEnvironment.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console.h"
#include "text_screen.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value unsets the variable for the test. The old value is copied because the pointer
  // from getenv may not survive the setenv that follows.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Borrowed, not copied: the name must outlive this object, since the destructor uses it again.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The test plays the terminal at the master end: what it writes there is typed input, and what it
// reads there is the console's output. The console opens the slave by its path, while the fixture
// holds a slave descriptor of its own. That one carries the mark for Written() and keeps the pair
// usable after a test destroys the console.
class ConsoleOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &size), 0);
    path_ = name;
    std::string error;
    console_ = OpenTerminalConsole(path_, error);
    ASSERT_NE(console_, nullptr) << error;
  }
  void TearDown() override {
    // The console goes first, while the terminal it restores is still open at both ends.
    console_.reset();
    close(slave_);
    close(master_);
  }

  // Everything the console wrote up to now: a mark written after it through
  // the same terminal ends the read, so no quiet time is guessed.
  std::string Written() {
    const std::string mark = "\x01MARK\x01";
    EXPECT_EQ(write(slave_, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
    std::string out;
    // Searches all the output gathered so far, because one read may end in the middle of the mark.
    // A wait of 5 seconds without output ends the loop, and the missing mark then fails the test
    // instead of hanging it.
    while (out.find(mark) == std::string::npos) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 5000) != 1) break;
      char buffer[65536];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    const size_t at = out.find(mark);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? out : out.substr(0, at);
  }

  // As a member it is set before SetUp opens the console and put back only after TearDown has
  // closed it.
  ScopedEnv term_{"TERM", "xterm-256color"};
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleOnPty, DrawsOnlyWhatChanged) {
  TextScreen screen;
  screen.WriteText("Hello");
  console_->Draw(screen);
  const std::string first = Written();
  EXPECT_NE(first.find("Hello"), std::string::npos);

  console_->Draw(screen);  // same generation: nothing to write
  EXPECT_EQ(Written(), "");

  screen.Put(40, 12, Cell{0xC9, 0x1E});
  console_->Draw(screen);
  const std::string one = Written();
  EXPECT_NE(one.find("\xe2\x95\x94"), std::string::npos);  // the glyph, in UTF-8
  // The terminal has 80 x 25 = 2000 cells, so a full redraw could not fit in 64 bytes, while a
  // cursor move, a colour change and one glyph do.
  EXPECT_LT(one.size(), 64u) << "a one-cell change redrew more than its cell";
}

TEST_F(ConsoleOnPty, CursorShapeFollowsTheModelAndIsPutBack) {
  TextScreen screen;
  screen.SetShape(CursorShape::Block);
  console_->Draw(screen);
  EXPECT_NE(Written().find("\x1b[2 q"), std::string::npos);  // steady block
  screen.SetShape(CursorShape::Normal);
  console_->Draw(screen);
  EXPECT_NE(Written().find("\x1b[0 q"), std::string::npos);  // the user's own style
  screen.SetShape(CursorShape::Block);
  console_->Draw(screen);
  // Written() consumes what it returns. This call discards the output of the block cursor, so the
  // reset sequence found below can only come from the console's destructor.
  Written();
  console_.reset();
  EXPECT_NE(Written().find("\x1b[0 q"), std::string::npos);
}

TEST_F(ConsoleOnPty, ResumeDrawsTheWholeScreenAgain) {
  TextScreen screen;
  screen.WriteText("Before the shell");
  console_->Draw(screen);
  Written();
  console_->Suspend();
  // Discards whatever Suspend wrote. The screen has not changed since the last Draw, so the text
  // can only show up again if Resume ignores what it believes is already displayed.
  Written();
  console_->Resume(screen);
  EXPECT_NE(Written().find("Before the shell"), std::string::npos);
}

// ESC is both a key and the first byte of longer sequences, so the console can report it only once
// a gap has passed with nothing following. The descriptor must become readable at the end of that
// gap, or a caller sleeping in poll would not learn of the key.
TEST_F(ConsoleOnPty, LoneEscapeWakesTheDescriptorAfterItsGap) {
  ASSERT_EQ(write(master_, "\x1b", 1), 1);
  // Each wake-up is the terminal's byte or the end of the gap; a console
  // that busy-waited would wake without either.
  int wakeUps = 0;
  // KeyWaiting is asked again after each wake-up, as it may still say no when only the ESC byte
  // has arrived. The limit of 10 ends the loop if the descriptor stays readable without giving a
  // key.
  while (!console_->KeyWaiting() && wakeUps < 10) {
    pollfd fd{console_->KeyDescriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 5000), 1) << "the descriptor never woke for the Escape key";
    ++wakeUps;
  }
  ASSERT_TRUE(console_->KeyBuffered());
  EXPECT_EQ(console_->ReadKey(), (PcKey{27, Scan::Escape}));
  EXPECT_LE(wakeUps, 3);

  // A whole sequence in one write is one key at once, with no gap.
  ASSERT_EQ(write(master_, "\x1b[1;2P", 6), 6);
  pollfd fd{console_->KeyDescriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 5000), 1);
  ASSERT_TRUE(console_->KeyWaiting());
  // In ESC [ 1 ; 2 P the P is F1 and the modifier 2 is Shift, hence character 0, the F1 scan code
  // and only the middle flag set.
  EXPECT_EQ(console_->ReadKey(), (PcKey{0, Scan::F1, false, true, false}));
  EXPECT_FALSE(console_->KeyWaiting());
}

TEST_F(ConsoleOnPty, DescriptorCalmsWhileKeysAreLeftQueued) {
  ASSERT_EQ(write(master_, "a\x1b", 2), 2);
  pollfd fd{console_->KeyDescriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 5000), 1);
  ASSERT_TRUE(console_->KeyWaiting());  // 'a', and the ESC waits for its gap
  ASSERT_EQ(poll(&fd, 1, 5000), 1);     // the gap ends
  ASSERT_TRUE(console_->KeyWaiting());
  // A zero timeout samples the descriptor as it stands. Two keys are still queued here, so
  // readiness means new input or an ended gap, not "keys available"; callers have to drain the
  // queue through KeyWaiting.
  EXPECT_EQ(poll(&fd, 1, 0), 0) << "readable with nothing new: a pump would spin";
  EXPECT_EQ(console_->ReadKey(), (PcKey{'a', Scan::A}));
  EXPECT_EQ(console_->ReadKey(), (PcKey{27, Scan::Escape}));
}

TEST_F(ConsoleOnPty, KeysTypedBeforeAShellAreNotKeysAfterIt) {
  ASSERT_EQ(write(master_, "ab", 2), 2);
  pollfd fd{console_->KeyDescriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 5000), 1);
  // Makes sure a typed key has already reached the console's own queue, so Suspend and Resume have
  // to drop decoded keys as well as bytes left in the terminal.
  ASSERT_TRUE(console_->KeyWaiting());
  console_->Suspend();
  TextScreen screen;
  console_->Resume(screen);
  EXPECT_FALSE(console_->KeyWaiting());
}

TEST_F(ConsoleOnPty, TellsTheTerminalSize) {
  EXPECT_EQ(console_->TerminalColumns(), 80);
  EXPECT_EQ(console_->TerminalRows(), 25);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 132;
  // Both ends of a pseudo-terminal share one size, so setting it on the master changes what the
  // console sees. The new values must show without a redraw or a reopened console.
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(console_->TerminalColumns(), 132);
  EXPECT_EQ(console_->TerminalRows(), 24);
}

// TERM names a usable type in both cases, so only the path can be at fault: the first cannot be
// opened, the second opens but is no terminal.
TEST(ConsoleFromEnvironment, NamedTerminalsThatCannotBeUsed) {
  struct Case { const char* name; const char* console; const char* term; std::string error; };
  const Case kCases[] = {
      {"missing", "/nonexistent/tty", "xterm", "Cannot open the console terminal /nonexistent/tty: No such file or directory"},
      {"not a terminal", "/dev/null", "xterm", "The console /dev/null is not a terminal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedEnv console("HX_CONSOLE", c.console);
    ScopedEnv term("TERM", c.term);
    std::string error;
    EXPECT_EQ(ConsoleFromEnvironment(false, error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

// Uses a real pseudo-terminal so that opening it succeeds and only TERM can cause the failure. An
// empty TERM is reported as not set, and "dumb" is a known type that lacks cursor addressing.
TEST(ConsoleFromEnvironment, TerminalTypeThatCannotDraw) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  struct Case { const char* term; std::string error; };
  const Case kCases[] = {
      {"no-such-terminal", "The console terminal type \"no-such-terminal\" is unknown (set TERM, or HX_CONSOLE=none)"},
      {"dumb", "The console terminal type \"dumb\" cannot place the cursor (set TERM, or HX_CONSOLE=none)"},
      {"", std::string("TERM is not set for the console terminal ") + name + " (set TERM, or HX_CONSOLE=none)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term);
    ScopedEnv console("HX_CONSOLE", name);
    ScopedEnv term("TERM", c.term);
    std::string error;
    EXPECT_EQ(ConsoleFromEnvironment(false, error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  close(slave);
  close(master);
}

TEST(ConsoleFromEnvironment, HeadlessWhenNoneOrTheCallerIsOnStdio) {
  {
    ScopedEnv console("HX_CONSOLE", "none");
    std::string error;
    auto c = ConsoleFromEnvironment(false, error);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Headless());
  }
  {
    // Unset rather than left alone, so a value in the developer's own environment cannot decide
    // the result; the true argument alone must lead to the headless console.
    ScopedEnv console("HX_CONSOLE", nullptr);
    std::string error;
    auto c = ConsoleFromEnvironment(true, error);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Headless());
  }
}

TEST(HeadlessConsole, DrawsNothingAndHasNoKey) {
  auto console = MakeHeadlessConsole();
  TextScreen screen;
  console->Draw(screen);
  // poll skips negative descriptors, so a waiting loop can pass this one on without a special
  // case.
  EXPECT_EQ(console->KeyDescriptor(), -1);
  EXPECT_FALSE(console->KeyWaiting());
  EXPECT_FALSE(console->KeyBuffered());
  EXPECT_EQ(console->TerminalColumns(), 0);

  HeadlessConsole fake;  // the tests' fake plays the keys it is given
  fake.PushKey(PcKey{0, Scan::F1});
  ASSERT_TRUE(fake.KeyWaiting());
  EXPECT_EQ(fake.ReadKey(), (PcKey{0, Scan::F1}));
  EXPECT_FALSE(fake.KeyWaiting());
}

}  // namespace
