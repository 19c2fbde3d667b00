// A Crt over a TextScreen whose keys the test scripts; running out of keys
// fails the test instead of waiting.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crt.h"
#include "sound.h"

inline PcKey CharKey(uint8_t ch) { return PcKey{ch, 0}; }
inline PcKey ScanKey(uint8_t scan) { return PcKey{0, scan}; }
inline const PcKey Enter{13, Scan::Enter};
inline const PcKey Esc{27, Scan::Escape};
inline const PcKey Tab{9, Scan::Tab};
inline const PcKey Up = ScanKey(Scan::Up), Down = ScanKey(Scan::Down),
                   Left = ScanKey(Scan::Left), Right = ScanKey(Scan::Right),
                   Home = ScanKey(Scan::Home), End = ScanKey(Scan::End),
                   PgUp = ScanKey(Scan::PageUp), PgDn = ScanKey(Scan::PageDown);
inline const PcKey Backspace{8, Scan::Backspace};

class ScriptedDevice final : public CrtDevice {
 public:
  PcKey ReadKey() override {
    if (beforeRead) beforeRead(reads);
    ++reads;
    if (keys.empty()) throw std::runtime_error("the test ran out of keys");
    PcKey k = keys.front();
    keys.pop_front();
    return k;
  }
  void Pause(int) override { ++pauses; }

  void Type(std::string_view text) {
    for (char c : text) keys.push_back(CharKey(static_cast<uint8_t>(c)));
  }
  void Press(std::initializer_list<PcKey> list) { keys.insert(keys.end(), list); }

  std::deque<PcKey> keys;
  int pauses = 0;
  int reads = 0;
  std::function<void(int)> beforeRead;  // called with the number of keys read so far
};

struct FakeCrt {
  TextScreen screen;
  ScriptedDevice device;
  RecordingSound sound;
  Crt crt{screen, device, sound};

  // Screen text from column for length characters.
  std::string Text(int column, int row, int length) const {
    return screen.RowText(row).substr(column - 1, length);
  }
  int Beeps() const {
    int n = 0;
    for (const std::string& c : sound.Calls) n += c == "Sound 700";
    return n;
  }
};
