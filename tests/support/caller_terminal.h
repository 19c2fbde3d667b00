// The caller's own terminal, independent of the door: libvterm fed the
// bytes the caller received, and the cells of a tmux pane, both reduced to
// what either can tell (the character and the PC colour it stands for), so
// that a test compares the two row by row. Header-only; link libvterm.
#pragma once

#include <vterm.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cp437.h"
#include "tmux.h"

// One cell reduced to what both screens can tell: the character (UTF-8) and
// the PC colour it stands for.
struct SeenCell {
  std::string Text;
  int Fg, Bg;
  bool Blink;
  bool operator==(const SeenCell&) const = default;
};
using SeenRow = std::vector<SeenCell>;

inline int PcForeground(int colour, bool bold) {
  if (colour < 0) colour = 7;
  return colour < 8 && bold ? colour + 8 : colour;
}

inline std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The caller's terminal: a VT terminal, which (unlike an ANSI-BBS one) does
// not home the cursor on ESC[2J; the door sends the home itself.
class CallerTerminal {
 public:
  CallerTerminal() : vt_(vterm_new(25, 80)), screen_(vterm_obtain_screen(vt_)) {
    vterm_set_utf8(vt_, 1);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(
        vt_, [](const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); },
        &answers_);
  }
  ~CallerTerminal() { vterm_free(vt_); }
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  // What the terminal sent back since the last call: its answers to
  // questions such as the cursor position report.
  std::string TakeAnswers() { return std::exchange(answers_, std::string()); }

  void Feed(std::string_view cp437) {
    std::string bytes;
    for (const char c : cp437) {
      const uint8_t ch = static_cast<uint8_t>(c);
      bytes += ch < 0x80 ? std::string(1, c) : Utf8(Cp437ToUnicode(ch));
    }
    FeedUtf8(bytes);
  }
  void FeedUtf8(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  SeenRow Row(int row) const {
    SeenRow cells;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
      int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
      int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
      if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) fg = -1;
      if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) bg = -1;
      cells.push_back({cell.chars[0] == 0 ? " " : Utf8(cell.chars[0]), PcForeground(fg, cell.attrs.bold),
                       bg < 0 ? 0 : bg, cell.attrs.blink != 0});
    }
    return cells;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answers_;
};

inline SeenRow PaneRow(const TmuxSession::Screen& pane, int row) {
  SeenRow cells;
  for (const TmuxSession::Cell& c : pane[row - 1]) {
    cells.push_back({c.Text, PcForeground(c.Fg, c.Bold), c.Bg < 0 ? 0 : c.Bg, c.Blink});
  }
  return cells;
}

inline std::string Describe(const SeenRow& row) {
  std::string text, colours;
  for (const SeenCell& c : row) {
    text += c.Text;
    char code[8];
    std::snprintf(code, sizeof code, "%X%X ", c.Bg, c.Fg);
    colours += code;
  }
  return text + "\n    " + colours;
}

