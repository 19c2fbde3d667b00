// The event pump: what the DOS machine did between two steps of the door.
// It runs the timer-tick and keyboard handlers, fills the caller's receive
// buffer, drains the transmit buffer, draws the console and notices signals.
// Single-threaded: the handlers run inside the main flow, at a moment
// before a run of output (Service) or a pass of a wait (Wait, Delay, DrainLine).
//
// A waiting door sleeps in poll() until a caller byte, a local key, the next
// tick that matters (a multiple of 1092, the minute event), a signal or its
// deadline; frames are drawn at most about 50 a second and always before
// the door goes to sleep.
#pragma once

#include <cstdint>

#include "caller_line.h"
#include "console.h"
#include "door_signals.h"
#include "text_screen.h"
#include "tick_clock.h"

class WatchServer;

// What the program hangs on the pump: the interrupt handlers of the DOS door.
class PumpHandlers {
 public:
  virtual ~PumpHandlers() = default;
  virtual bool TimerHooked() = 0;
  // Called with the day's count at each multiple of 1092 it reaches.
  virtual void TimerTick(uint32_t ticksSinceMidnight) = 0;
  virtual bool KeyboardHooked() = 0;
  // True when the handler took the key; otherwise it goes to the key buffer.
  virtual bool KeyPressed(const PcKey& key) = 0;
};

// The wall clock (for the day's tick count) and the monotonic clock the
// pump reads; tests set a fake one.
class PumpClock {
 public:
  virtual ~PumpClock() = default;
  virtual LocalClock Wall() = 0;
  virtual int64_t Millis() = 0;
};
PumpClock& SystemClock();

class EventPump {
 public:
  static constexpr int ServiceInterval = 8192;  // bytes of output between clock looks
  static constexpr int64_t PassMillis = 2;      // between passes while the door writes
  static constexpr int64_t FrameMillis = 20;    // about 50 frames a second
  static constexpr int64_t ModemMillis = 100;   // DCD has no descriptor to wake us
  // Bytes. A terminal delivers a paste all at once: room for a few
  // screens of it; a key beyond that is lost, as on a full BIOS buffer.
  static constexpr int KeyBufferSize = 8192;

  EventPump(TextScreen& screen, Console& console, PumpHandlers& handlers, PumpClock& clock = SystemClock());

  // A line attached after a hang-up or termination signal starts without
  // its carrier, as the line of the time did.
  void SetLine(CallerLine* line) {
    line_ = line;
    if (line_ != nullptr && (hangup_ || terminate_)) line_->DropCarrier();
  }
  // The door's watchers (null: none): served at every pass, given the
  // screen at the console's frame cadence, their keys taken as local keys.
  void SetWatchers(WatchServer* watchers) { watchers_ = watchers; }
  CallerLine* Line() const { return line_; }
  Console& LocalConsole() const { return console_; }

  // Before every run of output (and every pass of a key wait): cheap. Once
  // ServiceInterval bytes have gone out since the last look it looks at the
  // clock, and passes without sleeping when PassMillis have gone by since
  // the last pass (or a signal is waiting).
  void Service(size_t bytes = 1) {
    serviceBytes_ += bytes;
    if (serviceBytes_ >= ServiceInterval) {
      serviceBytes_ = 0;
      ServiceSlow();
    }
  }
  // The run for the caller into the transmit buffer; a full buffer is
  // drained first, as a wait (the handlers run). Stops when the carrier goes.
  // Inline as far as the common case, a run that fits.
  void Send(const uint8_t* bytes, size_t count) {
    if (line_ == nullptr || !line_->Carrier()) return;
    const size_t taken = line_->PutSome(bytes, count);
    if (taken < count) SendRest(bytes + taken, count - taken);
  }
  // One pass that may sleep until something can have changed: draws the
  // console and drains the line first. Returns early on any event, and
  // without sleeping once the call's end is pending (EndPending), so the
  // loop around it acts on the end at once.
  void Wait();
  // Sleeps the given time, running the handlers; returns early on a
  // termination signal.
  void Delay(int milliseconds);
  // A pass of Wait that sleeps at most the given time, for a wait with a
  // deadline of the pump's clock (Millis).
  void WaitAtMost(int64_t milliseconds);
  int64_t Millis() { return clock_.Millis(); }
  // Writes the whole transmit buffer (waits while the caller cannot take
  // more, running the handlers); returns when it is empty or the carrier
  // is gone.
  void DrainLine();
  // Draws the console now if the screen changed.
  void DrawNow();

  // The local key buffer: extended keys (Char 0) come as two bytes, 0 and
  // the scan code, as the PC keyboard buffer gives them.
  bool LocalKeyWaiting() const { return keyCount_ > 0; }
  uint8_t ReadLocalKey();

  // Where the key the keyboard handler is looking at came from: 0 the
  // local console, else the number of the watcher that sent it.
  int KeySource() const { return keySource_; }
  // The sysop's shell on a watcher's terminal: tells the watcher to run it
  // and waits until the watcher says it ended or its connection goes (or
  // a termination signal). Meanwhile, as during a local shell, the handlers
  // are not run and the caller's line is not read; other watchers are still
  // served, their keys dropped. True when the shell ran.
  bool WatcherShell(int watcher);

  // How many passes the pump has made: keys arrive only in a pass, so a
  // reader that found none need not look again until this has moved.
  uint64_t Passes() const { return passes_; }

  // Signals seen so far.
  bool HangupSignalled() const { return hangup_; }
  bool TerminateSignalled() const { return terminate_; }
  // The call is over: a hang-up or termination signal, or the caller's
  // carrier gone. Nothing a wait could bring changes that.
  bool EndPending() const { return hangup_ || terminate_ || (line_ != nullptr && !line_->Carrier()); }

  // The ticks since the last pass are not the timer handler's: counting
  // starts again from now (after a shell, which has the handlers out).
  void ResyncTicks();

 private:
  void ServiceSlow();
  // Send's run once the buffer is full: drained, then the rest put in.
  void SendRest(const uint8_t* bytes, size_t count);
  void Pass(int64_t timeoutMillis, bool wantWritable);
  void ReadConsole();
  void RunTicks();
  void PushKey(uint8_t ch);
  void TakeKey(const PcKey& key, int source);
  void ReadWatcherKeys();
  void TakeSignal();
  bool ConsoleBehind() const;
  bool FrameDue() const;

  TextScreen& screen_;
  Console& console_;
  PumpHandlers& handlers_;
  PumpClock& clock_;
  CallerLine* line_ = nullptr;
  WatchServer* watchers_ = nullptr;
  int keySource_ = 0;
  size_t serviceBytes_ = 0;
  int64_t lastPassMillis_ = 0;
  uint64_t passes_ = 0;

  uint64_t drawnGeneration_ = ~0ULL;
  int64_t lastDrawMillis_ = 0;
  int64_t lastModemMillis_ = 0;
  bool consoleGone_ = false;

  LocalClock lastClock_;
  int64_t lastClockMillis_ = 0;
  bool timerWasHooked_ = false;

  uint8_t keys_[KeyBufferSize] = {};
  int keyHead_ = 0, keyCount_ = 0;

  bool hangup_ = false, terminate_ = false;
};
