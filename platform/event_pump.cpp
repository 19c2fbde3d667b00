#include "event_pump.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "watch_server.h"

namespace {
class SystemPumpClock final : public PumpClock {
 public:
  LocalClock Wall() override { return ReadLocalClock(); }
  int64_t Millis() override { return MonotonicMillis(); }
};
}  // namespace

PumpClock& SystemClock() {
  static SystemPumpClock clock;  // stateless
  return clock;
}

EventPump::EventPump(TextScreen& screen, Console& console, PumpHandlers& handlers, PumpClock& clock)
    : screen_(screen), console_(console), handlers_(handlers), clock_(clock) {
  lastClock_ = clock_.Wall();
  lastClockMillis_ = clock_.Millis();
}

void EventPump::ServiceSlow() {
  if (clock_.Millis() - lastPassMillis_ >= PassMillis) Pass(0, false);
}

// The end is often noticed while the line is drained (a caller who reads
// nothing): the pass after it would sleep until the next minute event.
void EventPump::Wait() {
  DrainLine();
  DrawNow();
  if (!EndPending()) Pass(-1, false);
}

void EventPump::WaitAtMost(int64_t milliseconds) {
  DrainLine();
  DrawNow();
  if (!EndPending()) Pass(std::max<int64_t>(milliseconds, 0), false);
}

void EventPump::Delay(int milliseconds) {
  DrainLine();
  int64_t deadline = clock_.Millis() + milliseconds;
  for (;;) {
    DrawNow();
    int64_t now = clock_.Millis();
    if (now >= deadline || terminate_) return;
    Pass(deadline - now, false);
  }
}

void EventPump::DrainLine() {
  while (line_ && line_->TransmitPending()) {
    if (terminate_) {
      // Ending at once matters more than the bytes a stuck caller would not
      // take (a tty write would block again).
      line_->DropCarrier();
      return;
    }
    if (line_->WriteSome() != CallerLine::WriteResult::WouldBlock) return;
    // A slow caller is a wait too: the sysop sees what the door wrote, at
    // most a frame per FrameMillis, before the door sleeps on the line.
    if (FrameDue()) {
      int64_t sinceDraw = clock_.Millis() - lastDrawMillis_;
      if (sinceDraw < FrameMillis) {
        Pass(FrameMillis - sinceDraw, true);
        continue;
      }
      DrawNow();
    }
    Pass(-1, true);
  }
}

// A frame is due when the console has not drawn this screen, or a watcher
// that has taken its last frame has not seen it.
bool EventPump::ConsoleBehind() const {
  return !console_.Headless() && (screen_.Generation() != drawnGeneration_ || console_.Stale());
}

bool EventPump::FrameDue() const {
  return ConsoleBehind() || (watchers_ != nullptr && watchers_->Behind(screen_.Generation()));
}

void EventPump::SendRest(const uint8_t* bytes, size_t count) {
  DrainLine();
  while (line_ && line_->Carrier()) {
    const size_t taken = line_->PutSome(bytes, count);
    bytes += taken;
    count -= taken;
    if (count == 0) return;
    DrainLine();
  }
}

void EventPump::DrawNow() {
  if (!FrameDue()) return;
  if (ConsoleBehind()) console_.Draw(screen_);
  if (watchers_ != nullptr) watchers_->Publish(screen_);
  drawnGeneration_ = screen_.Generation();
  lastDrawMillis_ = clock_.Millis();
}

uint8_t EventPump::ReadLocalKey() {
  uint8_t ch = keys_[keyHead_];
  keyHead_ = (keyHead_ + 1) % KeyBufferSize;
  --keyCount_;
  return ch;
}

void EventPump::PushKey(uint8_t ch) {
  if (keyCount_ == KeyBufferSize) return;  // full: the key is lost, as on the PC
  keys_[(keyHead_ + keyCount_) % KeyBufferSize] = ch;
  ++keyCount_;
}

// Called as the timer handler is hooked: the next pass counts the crossings
// from here, so one that falls before that pass is not lost.
void EventPump::ResyncTicks() {
  lastClock_ = clock_.Wall();
  lastClockMillis_ = clock_.Millis();
  timerWasHooked_ = true;
}

// A key of the local keyboard, typed on the console or on a watcher's terminal.
void EventPump::TakeKey(const PcKey& key, int source) {
  keySource_ = source;
  const bool taken = handlers_.KeyboardHooked() && handlers_.KeyPressed(key);
  keySource_ = 0;
  if (taken) return;
  if (key.Char == 0) {
    // Two bytes, both or neither: half a key would read as another key.
    if (keyCount_ + 2 > KeyBufferSize) return;
    PushKey(0);
    PushKey(key.Scan);
  } else {
    PushKey(key.Char);
  }
}

void EventPump::ReadConsole() {
  while (console_.KeyWaiting()) TakeKey(console_.ReadKey(), 0);
}

void EventPump::ReadWatcherKeys() {
  int source = 0;
  while (watchers_->KeyWaiting()) {
    const PcKey key = watchers_->TakeKey(source);
    TakeKey(key, source);
  }
}

void EventPump::TakeSignal() {
  PendingSignal s = TakeSignals();
  if (s == PendingSignal::Hangup) hangup_ = true;
  if (s == PendingSignal::Terminate || TerminationSignalled()) terminate_ = true;
  // Either is the end of the call: nothing more goes to the caller.
  if ((hangup_ || terminate_) && line_) line_->DropCarrier();
}

bool EventPump::WatcherShell(int watcher) {
  if (watchers_ == nullptr || !watchers_->Attached(watcher)) return false;
  watchers_->AskShell(watcher);
  bool started = false;
  while (!watchers_->ShellEnded(watcher, started)) {
    if (terminate_) return true;  // the door ends; the watcher learns it when its shell ends
    pollfd fds[1 + WatchServer::MaxDescriptors];
    int count = 0;
    if (SignalDescriptor() >= 0) fds[count++] = {SignalDescriptor(), POLLIN, 0};
    const int first = count;
    const int served = watchers_->FillPoll(fds + first);
    count += served;
    if (poll(fds, static_cast<nfds_t>(count), watchers_->MillisToDeadline()) < 0 && errno != EINTR) return true;
    if (first > 0 && (fds[0].revents & POLLIN)) TakeSignal();
    watchers_->Serve(fds + first, served);
    watchers_->DropKeys();
    watchers_->Publish(screen_);  // a watcher that came meanwhile sees the screen
  }
  return started;
}

void EventPump::RunTicks() {
  bool hooked = handlers_.TimerHooked();
  LocalClock now = clock_.Wall();
  int64_t nowMillis = clock_.Millis();
  // At most a day and a bit of minute events can be due (more counts none).
  uint32_t events[2 * 1441];
  int count = 0;
  if (hooked && timerWasHooked_) {
    count = MinuteEventsBetween(lastClock_, now, nowMillis - lastClockMillis_, events, 2 * 1441);
  }
  // A clock that went back leaves the last pass where it was, so the same
  // minute is not counted twice when the clock comes forward again.
  bool wentBack = now.Day < lastClock_.Day ||
                  (now.Day == lastClock_.Day && now.Ticks < lastClock_.Ticks);
  if (!wentBack || !hooked || !timerWasHooked_) {
    lastClock_ = now;
  }
  lastClockMillis_ = nowMillis;
  timerWasHooked_ = hooked;
  for (int i = 0; i < count && handlers_.TimerHooked(); ++i) handlers_.TimerTick(events[i]);
}

void EventPump::Pass(int64_t timeoutMillis, bool wantWritable) {
  ++passes_;
  pollfd fds[4 + WatchServer::MaxDescriptors];
  int count = 0;
  int signalIndex = -1, inIndex = -1, outIndex = -1, consoleIndex = -1;
  if (SignalDescriptor() >= 0) {
    signalIndex = count;
    fds[count++] = {SignalDescriptor(), POLLIN, 0};
  }
  bool lineLive = line_ && line_->Carrier();
  if (lineLive) {
    // A full receive buffer still hears the caller hang up (POLLRDHUP).
    short inEvents = static_cast<short>((line_->ReceiveRoom() ? POLLIN : 0) | POLLRDHUP);
    if (line_->InDescriptor() == line_->OutDescriptor()) {
      short events = static_cast<short>(inEvents | (wantWritable ? POLLOUT : 0));
      inIndex = outIndex = count;
      fds[count++] = {line_->InDescriptor(), events, 0};
    } else {
      inIndex = count;
      fds[count++] = {line_->InDescriptor(), inEvents, 0};
      if (wantWritable) {
        outIndex = count;
        fds[count++] = {line_->OutDescriptor(), POLLOUT, 0};
      }
    }
  }
  if (!consoleGone_ && console_.KeyDescriptor() >= 0) {
    consoleIndex = count;
    fds[count++] = {console_.KeyDescriptor(), POLLIN, 0};
  }

  int watchIndex = count, watchCount = 0;
  if (watchers_ != nullptr) {
    watchCount = watchers_->FillPoll(fds + count);
    count += watchCount;
  }

  int64_t now = clock_.Millis();
  int64_t timeout = timeoutMillis;
  auto cap = [&timeout](int64_t limit) {
    if (limit < 0) limit = 0;
    if (timeout < 0 || limit < timeout) timeout = limit;
  };
  // Keys the console decoded already wait for no descriptor.
  if (console_.KeyBuffered()) timeout = 0;
  if (timeout != 0) {
    if (handlers_.TimerHooked()) cap(MillisToNextMinuteEvent(clock_.Wall()));
    if (lineLive && line_->HasModemStatus()) cap(lastModemMillis_ + ModemMillis - now);
    if (watchers_ != nullptr) {
      if (const int due = watchers_->MillisToDeadline(); due >= 0) cap(due);
    }
  }
  int ready = poll(fds, static_cast<nfds_t>(count),
                   timeout < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout, 1 << 30)));
  if (ready < 0 && errno != EINTR) ready = 0;
  now = clock_.Millis();

  if (signalIndex >= 0 && (fds[signalIndex].revents & POLLIN)) TakeSignal();
  if (lineLive && line_->Carrier()) {
    short in = inIndex >= 0 ? fds[inIndex].revents : 0;
    short out = outIndex >= 0 && outIndex != inIndex ? fds[outIndex].revents : 0;
    if (in & POLLNVAL || out & POLLNVAL) {
      line_->DropCarrier();
    } else if (in & (POLLIN | POLLHUP | POLLERR)) {
      line_->ReadSome();
    } else if (in & POLLRDHUP) {
      // The caller hung up behind more than the receive buffer has room
      // for: the door would read on to the end only as it takes keys.
      line_->DropCarrier();
    } else if (out & (POLLHUP | POLLERR)) {
      line_->DropCarrier();
    }
    if (line_->HasModemStatus() && now - lastModemMillis_ >= ModemMillis) {
      line_->CheckModem();
      lastModemMillis_ = now;
    }
  }
  if (consoleIndex >= 0) {
    short revents = fds[consoleIndex].revents;
    if (revents & POLLIN) {
      ReadConsole();
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
      consoleGone_ = true;  // the sysop's terminal went away; never spin on it
    }
  } else if (console_.KeyBuffered()) {
    ReadConsole();
  }
  if (watchers_ != nullptr) {
    watchers_->Serve(fds + watchIndex, watchCount);
    ReadWatcherKeys();
  }
  RunTicks();
  lastPassMillis_ = now;
  if (timeoutMillis == 0 && now - lastDrawMillis_ >= FrameMillis) DrawNow();
}
