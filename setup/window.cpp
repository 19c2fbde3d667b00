/*
 * Draws framed windows on the text screen and puts back what they covered. Displaying saves the
 * cells beneath together with the screen's text window, cursor and attribute; erasing restores
 * them all. Overlapping windows must therefore be erased in the reverse order of their display.
 */
#include "window.h"

#include <algorithm>

void RefusalBeep(Crt& crt) {
  crt.Sound.Sound(700);
  crt.Sound.Delay(100);
  crt.Sound.NoSound();
}

// Text is clipped at the screen edges, not wrapped: at column -1 the first two characters are
// dropped and the third lands in column 1.
void PutText(TextScreen& screen, int column, int row, std::string_view text, uint8_t attr) {
  if (row < 1 || row > TextScreen::Rows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c < 1) continue;
    if (c > TextScreen::Columns) break;
    screen.Put(c, row, Cell{static_cast<uint8_t>(text[i]), attr});
  }
}

Window::Window(Crt& crt, int left, int top, int right, int bottom, FrameChars frame,
               WindowColors colors, std::string header)
    : crt_(crt), left_(left), top_(top), right_(right), bottom_(bottom), frame_(frame),
      colors_(colors), header_(std::move(header)) {}

Window::~Window() {
  if (displayed_) Erase();
}

// The shadow is not counted, since it is clipped at the screen edge; the frame must fit whole and
// span at least two columns and two rows.
bool Window::Fits() const {
  return left_ >= 1 && top_ >= 1 && right_ <= TextScreen::Columns && bottom_ <= TextScreen::Rows &&
         right_ - left_ >= 1 && bottom_ - top_ >= 1;
}

bool Window::Display() {
  if (displayed_) return true;
  if (!Fits()) return false;
  TextScreen& s = crt_.Screen;
  oldLeft_ = s.WindowLeft();
  oldTop_ = s.WindowTop();
  oldRight_ = s.WindowRight();
  oldBottom_ = s.WindowBottom();
  oldCursorColumn_ = s.CursorScreenColumn();
  oldCursorRow_ = s.CursorScreenRow();
  oldAttr_ = s.Attribute();

  // The saved area includes the shadow, two columns to the right and one row below, or erasing
  // would leave it behind.
  savedRight_ = shadow_ ? std::min(right_ + 2, TextScreen::Columns) : right_;
  savedBottom_ = shadow_ ? std::min(bottom_ + 1, TextScreen::Rows) : bottom_;
  beneath_.clear();
  for (int r = top_; r <= savedBottom_; ++r)
    for (int c = left_; c <= savedRight_; ++c) beneath_.push_back(s.At(c, r));

  if (explode_) {
    // Grow from the centre in a few steps; each step is shown before the next.
    const int steps = std::max(1, std::min((right_ - left_) / 2, (bottom_ - top_) / 2));
    for (int i = 1; i < steps; ++i) {
      int dx = (right_ - left_) * (steps - i) / (2 * steps);
      int dy = (bottom_ - top_) * (steps - i) / (2 * steps);
      DrawBox(left_ + dx, top_ + dy, right_ - dx, bottom_ - dy);
      crt_.Device.Pause(explodeDelay_);
    }
  }
  DrawBox(left_, top_, right_, bottom_);
  DrawHeader();
  if (shadow_) DrawShadow();

  s.SetWindow(left_ + 1, top_ + 1, right_ - 1, bottom_ - 1);
  s.SetAttribute(colors_.Interior);
  displayed_ = true;
  return true;
}

void Window::DrawBox(int left, int top, int right, int bottom) {
  TextScreen& s = crt_.Screen;
  const uint8_t f = colors_.Frame;
  for (int c = left + 1; c < right; ++c) {
    s.Put(c, top, Cell{frame_.Horizontal, f});
    s.Put(c, bottom, Cell{frame_.Horizontal, f});
  }
  for (int r = top + 1; r < bottom; ++r) {
    s.Put(left, r, Cell{frame_.Vertical, f});
    s.Put(right, r, Cell{frame_.Vertical, f});
    for (int c = left + 1; c < right; ++c) s.Put(c, r, Cell{' ', colors_.Interior});
  }
  s.Put(left, top, Cell{frame_.UpperLeft, f});
  s.Put(right, top, Cell{frame_.UpperRight, f});
  s.Put(left, bottom, Cell{frame_.LowerLeft, f});
  s.Put(right, bottom, Cell{frame_.LowerRight, f});
}

void Window::DrawHeader() {
  if (header_.empty()) return;
  const int inner = right_ - left_ - 1;
  std::string_view text = header_;
  // Cutting to the inner width keeps the frame's corners visible.
  if (static_cast<int>(text.size()) > inner) text = text.substr(0, inner);
  const int width = right_ - left_ + 1;
  const int column = left_ + (width - static_cast<int>(text.size())) / 2;
  PutText(crt_.Screen, column, top_, text, colors_.Header);
}

void Window::DrawShadow() {
  // The shadow keeps the characters it falls on and changes their colour.
  TextScreen& s = crt_.Screen;
  auto shade = [&](int c, int r) {
    if (c < 1 || c > TextScreen::Columns || r < 1 || r > TextScreen::Rows) return;
    Cell cell = s.At(c, r);
    cell.Attr = shadowAttr_;
    s.Put(c, r, cell);
  };
  // The right strip starts one row down and takes in the lower corner; the bottom strip starts two
  // columns in and stops at right_, so no cell is shaded twice.
  for (int r = top_ + 1; r <= bottom_ + 1; ++r) {
    shade(right_ + 1, r);
    shade(right_ + 2, r);
  }
  for (int c = left_ + 2; c <= right_; ++c) shade(c, bottom_ + 1);
}

void Window::Erase() {
  if (!displayed_) return;
  TextScreen& s = crt_.Screen;
  size_t i = 0;
  // Must walk the cells in the same order as Display saved them, as beneath_ holds no positions.
  for (int r = top_; r <= savedBottom_; ++r)
    for (int c = left_; c <= savedRight_; ++c) s.Put(c, r, beneath_[i++]);
  // The text window comes back before the cursor, whose saved screen position is converted to one
  // relative to it: column 12 in a window starting at 5 becomes 8.
  s.SetWindow(oldLeft_, oldTop_, oldRight_, oldBottom_);
  s.MoveCursor(oldCursorColumn_ - oldLeft_ + 1, oldCursorRow_ - oldTop_ + 1);
  s.SetAttribute(oldAttr_);
  displayed_ = false;
}
