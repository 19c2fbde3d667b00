// WriteRun against WriteChar: a run of bytes, whole control sequences read
// in one step, draws exactly what the bytes written one by one draw.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ansi.h"
#include "sound.h"
#include "text_screen.h"

namespace {

struct Side {
  TextScreen screen;
  RecordingSound sound;
  AnsiInterpreter interpreter{screen, sound};
  Side() { screen.SetWindow(3, 2, 70, 20); }
};

void ExpectSame(const Side& run, const Side& single) {
  ASSERT_EQ(run.screen.AllCells(), single.screen.AllCells());
  ASSERT_EQ(run.screen.CursorScreenColumn(), single.screen.CursorScreenColumn());
  ASSERT_EQ(run.screen.CursorScreenRow(), single.screen.CursorScreenRow());
  ASSERT_EQ(run.screen.Attribute(), single.screen.Attribute());
  ASSERT_EQ(run.sound.Calls, single.sound.Calls);
}

// Sequences of every shape the one-step reader takes or refuses: long and
// overflowing numbers, more than ten parameters, empty ones, markers in and
// out of place, quotes, an ESC inside, every kind of final.
std::string RandomSequences(std::mt19937& random) {
  static const char* const pieces[] = {"\x1b[", "\x1b", "[", ";", ";;", "0", "1", "5", "7", "22", "27", "33", "40", "44",
                                       "65537", "99999", "=", "?", "\"", "'", "m", "H", "J", "K", "A",
                                       "s", "u", "L", "M", "h", "\r", "\n", "\b", "\t", "\a", "x", "\xb0"};
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 400);
  std::string text;
  for (int n = count(random); n > 0; --n) text += pieces[piece(random)];
  return text;
}

TEST(AnsiRun, RandomSequencesMatchByteByByte) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Side run, single;
    for (int chunk = 0; chunk < 4; ++chunk) {
      // Chunks end anywhere, so sequences are also cut between runs.
      const std::string text = RandomSequences(random);
      run.interpreter.WriteRun(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      for (char ch : text) single.interpreter.WriteChar(static_cast<uint8_t>(ch));
      ExpectSame(run, single);
    }
  }
}

TEST(AnsiRun, WholeSequencesOfEveryShape) {
  const char* const cases[] = {
      "\x1b[1;33;44mA\x1b[0mB",           // the common colour change
      "\x1b[31;5;44;22mA\x1b[;1;mB",        // blink among colours, empty codes as 0
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;31mC",  // past ten parameters: the last is overwritten
      "\x1b[65567mD\x1b[7;31mE\x1b[27mF",   // 65567 wraps to 31
      "\x1b[;;5HG\x1b[=3hH\x1b[?7lI",       // empty parameters, private markers
      "\x1b[1=J\x1b[\"x\"mK\x1b[1\x1b[32mL",  // '=' as a final, a quoted string, an ESC inside
      "\x1b[5;10H\x1b[s\x1b[2J\x1b[uM\x1b[\rN\x1b[",  // a control as the final, cut at the end
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Side run, single;
    const std::string bytes(text);
    run.interpreter.WriteRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (char ch : bytes) single.interpreter.WriteChar(static_cast<uint8_t>(ch));
    ExpectSame(run, single);
  }
}

}  // namespace
