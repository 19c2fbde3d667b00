// The local ANSI interpreter. Unlike a full ECMA-48 terminal it knows only
// CUU/CUD/CUF/CUB, CUP/HVP, ED, EL, IL, DL, SGR (PC colours), SM/RM as the PC
// text-mode switch and SCP/RCP; it never answers, and it draws an unknown final.
#include "ansi.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint8_t Esc = 27;

bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

uint8_t SwapHalves(uint8_t attr) { return static_cast<uint8_t>((attr << 4) | (attr >> 4)); }

// SGR colour numbers 0..7 (black red green yellow blue magenta cyan white)
// as PC colour numbers.
constexpr uint8_t PcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

AnsiInterpreter::AnsiInterpreter(AnsiScreen& screen, SoundService& sound)
    : screen_(screen), sound_(sound) {}

void AnsiInterpreter::Reset() {
  state_ = State::Ground;
  reverse_ = false;
  savedColumn_ = 0;
  savedRow_ = 0;
}

void AnsiInterpreter::WriteChar(uint8_t ch) {
  // An ESC drops whatever was read of a sequence, in every state.
  if (ch == Esc) {
    state_ = State::Escape;
    return;
  }
  switch (state_) {
    case State::Ground:
      if (ch >= 33) screen_.Teletype(ch);
      else Control(ch);
      break;

    case State::Escape:
      if (ch == '[') {
        for (uint16_t& p : params_) p = 0;
        paramIndex_ = 1;
        state_ = State::Start;
      } else {  // the ESC is lost, the character is ordinary text
        state_ = State::Ground;
        WriteChar(ch);
      }
      break;

    case State::Start:
      if (ch == '=' || ch == '?') {  // a private marker, only right after "["
        state_ = State::Param;
        break;
      }
      [[fallthrough]];
    case State::Param:
      if (IsDigit(ch)) {
        params_[paramIndex_ - 1] = ch - '0';
        state_ = State::Number;
      } else if (ch == ';') {
        if (paramIndex_ < 10) ++paramIndex_;
        state_ = State::Param;
      } else if (ch == '"' || ch == '\'') {
        closingQuote_ = ch;
        state_ = State::Quoted;
      } else {
        state_ = State::Ground;
        Dispatch(ch);
      }
      break;

    case State::Quoted:  // the string has no effect
      if (ch == closingQuote_) state_ = State::Param;
      break;

    case State::Number:
      if (IsDigit(ch)) {
        params_[paramIndex_ - 1] = static_cast<uint16_t>(params_[paramIndex_ - 1] * 10 + (ch - '0'));
      } else if (ch == ';') {
        if (paramIndex_ < 10) ++paramIndex_;
        state_ = State::Param;
      } else {
        state_ = State::Ground;
        Dispatch(ch);
      }
      break;
  }
}

// The bytes the Ground state hands to the screen's teletype unchanged:
// all but the bell, backspace, tab (Control's own) and escape.
size_t AnsiScreen::GroundRun(const uint8_t* bytes, size_t count, Sequences&) {
  size_t i = 0;
  for (; i < count && bytes[i] != 7 && bytes[i] != 8 && bytes[i] != 9 && bytes[i] != Esc; ++i) Teletype(bytes[i]);
  return i;
}

namespace {

// The common SGR codes (colours, 0, 1) applied to attr; false, attr
// unchanged, for any other code. Code 0 also ends reverse video: taken
// here only where reverse video is off.
bool QuickRendition(uint8_t& attr, unsigned code) {
  if (code - 30u <= 7u) {
    attr = static_cast<uint8_t>((attr & ~0x07) | PcColor[code - 30]);
  } else if (code - 40u <= 7u) {
    attr = static_cast<uint8_t>((attr & ~0x70) | (PcColor[code - 40] << 4));
  } else if (code <= 1) {
    attr = code == 0 ? 0x07 : attr | 0x08;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// A whole control sequence at bytes[0..count), bytes[0] being the ESC,
// read in one step exactly as WriteChar would read it byte by byte: the
// parameters as the states collect them, then the final dispatched. Only
// the common shape is taken (ESC [ digits and semicolons, a final); a private
// marker, a quoted string, an ESC inside or a sequence cut short by the end
// of the run returns 0 and the bytes go the single way. While it reads, the
// common SGR codes are applied to a copy of the attribute, which an SGR
// final of up to ten such codes then sets at once.
size_t AnsiInterpreter::WholeSequence(const uint8_t* bytes, size_t count) {
  if (count < 3 || bytes[1] != '[' || bytes[2] == '=' || bytes[2] == '?') return 0;
  uint16_t params[10] = {};
  int index = 0;  // of the parameter being read; the last one collects the rest
  size_t i = 2;
  uint8_t attr = screen_.Attribute();
  bool quick = !reverse_;
  for (;;) {
    uint8_t ch = bytes[i];
    unsigned digit = ch - '0';
    unsigned p = 0;  // the parameter read, 0 when it is empty
    if (digit <= 9) {
      // A number, from its first digit: the Number state adds the others.
      p = digit;
      while (++i < count && (digit = bytes[i] - '0') <= 9u) p = static_cast<uint16_t>(p * 10 + digit);
      params[index] = static_cast<uint16_t>(p);
      if (i == count) return 0;
      ch = bytes[i];
    }
    if (ch == ';') {
      if (index < 9) {
        quick = quick && QuickRendition(attr, p);
        ++index;
      } else {
        quick = false;
      }
      if (++i == count) return 0;
      continue;
    }
    if (ch == Esc || ch == '"' || ch == '\'') return 0;
    state_ = State::Ground;
    paramIndex_ = index + 1;
    if (ch == 'm') {
      if (quick && QuickRendition(attr, p)) screen_.SetAttribute(attr);
      else SelectRendition(params, paramIndex_);
    } else {
      std::copy(std::begin(params), std::end(params), params_);
      Dispatch(ch);
    }
    return i + 1;
  }
}

void AnsiInterpreter::WriteRun(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    if (state_ == State::Ground) {
      if (bytes[i] == Esc) {
        const size_t used = WholeSequence(bytes + i, count - i);
        if (used > 0) {
          i += used;
          continue;
        }
      } else {
        const size_t drawn = screen_.GroundRun(bytes + i, count - i, *this);
        if (drawn > 0) {
          i += drawn;
          continue;
        }
      }
    }
    WriteChar(bytes[i++]);
  }
}

// Pre: the sequence is complete and the state is Ground again.
void AnsiInterpreter::Dispatch(uint8_t final) {
  if (final == 'm') {
    SelectRendition(params_, paramIndex_);
    return;
  }
  const int p1 = params_[0];
  const int n = p1 == 0 ? 1 : p1;
  const int width = screen_.WindowRight() - screen_.WindowLeft() + 1;
  const int height = screen_.WindowBottom() - screen_.WindowTop() + 1;
  const int column = screen_.CursorColumn();
  const int row = screen_.CursorRow();
  // The cursor in screen coordinates, for the rectangle clears.
  const int x = screen_.WindowLeft() + column - 1;
  const int y = screen_.WindowTop() + row - 1;
  const int left = screen_.WindowLeft(), right = screen_.WindowRight();
  const int top = screen_.WindowTop(), bottom = screen_.WindowBottom();

  switch (final) {
    case 'A':  // cursor up; past the top row it wraps to the last
      screen_.MoveCursor(column, row - n >= 1 ? row - n : height);
      break;
    case 'B':  // cursor down; past the last row it wraps to the top
      screen_.MoveCursor(column, row + n <= height ? row + n : 1);
      break;
    case 'C':  // cursor right, stopping at the last column
      screen_.MoveCursor(column + n <= width ? column + n : width, row);
      break;
    case 'D':  // cursor left, stopping at column 1
      screen_.MoveCursor(column - n >= 1 ? column - n : 1, row);
      break;
    case 'H':
    case 'f': {  // cursor position: row, column, each 0 read as 1; refused outside the window
      const int toRow = p1 == 0 ? 1 : p1;
      const int toColumn = params_[1] == 0 ? 1 : params_[1];
      screen_.MoveCursor(toColumn, toRow);
      break;
    }
    case 'J':  // erase in window: 0 cursor to end, 1 start to cursor, 2 all and home
      if (p1 == 0) {
        screen_.ClearToEndOfRow();
        if (y < bottom) screen_.ClearRect(left, y + 1, right, bottom);
      } else if (p1 == 1) {
        if (y > top) screen_.ClearRect(left, top, right, y - 1);
        screen_.ClearRect(left, y, x, y);
      } else if (p1 == 2) {
        screen_.ClearWindow();
      }
      break;
    case 'K':  // erase in row: 0 cursor to end, 1 start to cursor, 2 whole row
      if (p1 == 0) screen_.ClearToEndOfRow();
      else if (p1 == 1) screen_.ClearRect(left, y, x, y);
      else if (p1 == 2) screen_.ClearRect(left, y, right, y);
      break;
    case 'L':  // insert n rows at the cursor row, 0 read as 1 as for the moves
      for (int i = 0; i < n && i < height; ++i) screen_.InsertRow();
      break;
    case 'M':  // delete n rows at the cursor row
      for (int i = 0; i < n && i < height; ++i) screen_.DeleteRow();
      break;
    case 'h':
    case 'l':  // set or reset mode: both switch to PC text mode 0..3
      if (p1 <= 3) screen_.SetTextMode(p1);
      break;
    case 's':  // save the cursor position
      savedColumn_ = column;
      savedRow_ = row;
      break;
    case 'u':  // restore it; (0, 0), never saved, lies outside every window
      screen_.MoveCursor(savedColumn_, savedRow_);
      break;
    case '@':  // insert characters, delete characters, cursor report,
    case 'P':  // device status report, key definition: consumed, never
    case 'R':  // drawn or answered
    case 'n':
    case 'p':
      break;
    default:  // not a final we know: an ordinary character
      if (final >= 33) screen_.Teletype(final);
      else Control(final);
      break;
  }
}

void AnsiInterpreter::Control(uint8_t ch) {
  switch (ch) {
    case 7:  // bell
      sound_.NoSound();
      sound_.Sound(500);
      sound_.Delay(50);
      sound_.NoSound();
      sound_.Delay(50);
      break;
    case 8:  // destructive backspace, never past column 1
      if (screen_.CursorColumn() > 1) {
        screen_.Teletype(8);
        screen_.Teletype(' ');
        screen_.Teletype(8);
      }
      break;
    case 9:  // tab to the next stop 9, 17, ..., 73, from column 70 or before
      if (screen_.CursorColumn() <= 70) {
        do {
          const int before = screen_.CursorColumn();
          screen_.MoveCursor(before + 1, screen_.CursorRow());
          if (screen_.CursorColumn() == before) break;  // a narrow window's edge
        } while (screen_.CursorColumn() % 8 != 1);
      }
      break;
    default:
      screen_.Teletype(ch);
      break;
  }
}

// Select graphic rendition: every parameter in order.
void AnsiInterpreter::SelectRendition(const uint16_t* params, int count) {
  uint8_t attr = screen_.Attribute();
  for (int i = 0; i < count; ++i) {
    // Colours and bold outside reverse video, the common codes, at once.
    const uint16_t code = params[i];
    if (!reverse_ && QuickRendition(attr, code)) continue;
    attr = Select(attr, code);
  }
  screen_.SetAttribute(attr);
}

// One SGR code applied to attr. Under reverse video the halves are swapped
// around the change, so colour codes always act on the unreversed
// foreground and background.
uint8_t AnsiInterpreter::Select(uint8_t attr, uint16_t code) {
  if (reverse_) attr = SwapHalves(attr);
  if (code == 0) {
    reverse_ = false;
    attr = 0x07;
  } else if (!QuickRendition(attr, code)) {
    switch (code) {
      case 2:
      case 22: attr &= ~0x08; break;
      case 4: attr = static_cast<uint8_t>((attr & ~0x07) | 1); break;  // underline shows as blue
      case 5: attr |= 0x80; break;
      case 7: reverse_ = true; break;
      case 25: attr &= ~0x80; break;
      case 27: reverse_ = false; break;
      default: break;
    }
  }
  if (reverse_) attr = SwapHalves(attr);
  return attr;
}
