// Turns the bytes a terminal sends into the keys of the PC keyboard. Pure:
// the console feeds it what it read and tells it when the line went quiet.
//
// Understood: UTF-8 characters (as their code page 437 byte, dropped when
// the code page lacks them), C0 control bytes, ESC + key as Alt + key, the
// CSI and SS3 forms of the cursor, editing and function keys of xterm, tmux,
// screen, rxvt and the Linux console (with xterm's ";modifier" parameter and
// rxvt's $ ^ @ finals), the keypad in application mode, and CSI u.
// Mouse, focus and report sequences are taken whole and give no key.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console.h"

class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  bool HasKey() const { return !keys_.empty(); }
  PcKey TakeKey();  // pre: HasKey()

  // True while the bytes so far may be the start of a longer sequence (a
  // lone ESC, a cut CSI, part of a UTF-8 character): the console waits a
  // short quiet gap for the rest, then calls Flush.
  bool Pending() const { return !pending_.empty(); }
  // The line went quiet: a lone ESC is the Escape key, ESC [ and ESC O are
  // Alt-[ and Alt-O, anything else cut off is dropped.
  void Flush();
  // Forgets keys and pending bytes (the terminal is handed to a shell).
  void Clear();

 private:
  // Decodes one key or sequence at the start of pending_; returns the bytes
  // taken, 0 when more bytes are needed.
  size_t DecodeOne(std::string_view bytes);
  size_t DecodeEscape(std::string_view bytes);
  size_t DecodeCsi(std::string_view bytes);
  size_t DecodeSs3(std::string_view bytes);
  size_t TooLong(std::string_view bytes);
  void Decode();

  std::string pending_;
  bool discarding_ = false;  // inside a sequence that was too long
  std::deque<PcKey> keys_;
};

// The key of one byte as typed (no Alt): ASCII with its US-layout scan code,
// control bytes as Ctrl + letter, Enter, Tab, Backspace, Escape.
PcKey KeyOfByte(uint8_t byte);
