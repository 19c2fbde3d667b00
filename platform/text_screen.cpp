// The local text screen model. The cursor always lies inside the window:
// setting a window homes it, and every move outside the window is refused.
#include "text_screen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint8_t NormalAttr = 0x07;

static_assert(sizeof(Cell) == 2 && offsetof(Cell, Char) == 0 && offsetof(Cell, Attr) == 1);

// count blank cells of attr from first on: eight cells a store.
void Blank(Cell* first, size_t count, uint8_t attr) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i eight = _mm_unpacklo_epi8(_mm_set1_epi8(' '), _mm_set1_epi8(static_cast<char>(attr)));
  for (; k + 8 <= count; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(first + k), eight);
#endif
  for (; k < count; ++k) first[k] = Cell{' ', attr};
}

// A whole row of blank cells of attr from first on, in ten stores.
void BlankRow(Cell* first, uint8_t attr) {
#if defined(__SSE2__)
  static_assert(TextScreen::Columns % 8 == 0);
  const __m128i eight = _mm_unpacklo_epi8(_mm_set1_epi8(' '), _mm_set1_epi8(static_cast<char>(attr)));
  for (int k = 0; k < TextScreen::Columns; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(first + k), eight);
#else
  Blank(first, TextScreen::Columns, attr);
#endif
}

// A byte the Ground run stops at: a line end, or the interpreter's own.
constexpr bool StopsRun(uint8_t ch) { return ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 27; }

// Writes the glyphs at the head of bytes[0..limit), up to the first byte it
// stops at, as cells of attr from cell on; returns how many. Sixteen or
// eight bytes a step while none of them is a control.
size_t Glyphs(const uint8_t* bytes, size_t limit, Cell* cell, uint8_t attr) {
  size_t k = 0;
#if defined(__SSE2__)
  unsigned char* out = reinterpret_cast<unsigned char*>(cell);
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  const __m128i controls = _mm_set1_epi8(31);
  for (; k + 16 <= limit; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, controls), v)));
    __m128i low = _mm_unpacklo_epi8(v, attrs);
    const __m128i high = _mm_unpackhi_epi8(v, attrs);
    if (marks != 0) {
      // The glyphs before the first control, fewer than sixteen, in at most
      // four stores; the control itself is left to the byte loop below.
      const unsigned n = static_cast<unsigned>(std::countr_zero(marks));
      unsigned char* at = out + 2 * k;
      if (n & 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), low);
        at += 16;
        low = high;
      }
      if (n & 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), low);
        at += 8;
        low = _mm_srli_si128(low, 8);
      }
      if (n & 2) {
        const uint32_t two = static_cast<uint32_t>(_mm_cvtsi128_si32(low));
        std::memcpy(at, &two, 4);
        at += 4;
        low = _mm_srli_si128(low, 4);
      }
      if (n & 1) {
        const uint16_t one = static_cast<uint16_t>(_mm_cvtsi128_si32(low));
        std::memcpy(at, &one, 2);
      }
      k += n;
      break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), high);
  }
  if (k + 8 <= limit) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, controls), v)) & 0xFF) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi8(v, attrs));
      k += 8;
    }
  }
#endif
  for (; k < limit && !StopsRun(bytes[k]); ++k) cell[k] = Cell{bytes[k], attr};
  return k;
}
}  // namespace

TextScreen::TextScreen() {
  cells_.fill(Cell{});
  ResetSlots();
}

void TextScreen::ResetSlots() {
  for (int r = 0; r < Rows; ++r) slot_[r] = static_cast<uint8_t>(r);
  turned_ = false;
}

const TextScreen::Cells& TextScreen::AllCells() const {
  if (turned_) {
    const Cells slots = cells_;
    for (int r = 0; r < Rows; ++r)
      std::copy_n(slots.begin() + slot_[r] * Columns, Columns, cells_.begin() + r * Columns);
    for (int r = 0; r < Rows; ++r) slot_[r] = static_cast<uint8_t>(r);
    turned_ = false;
  }
  return cells_;
}

void TextScreen::Teletype(uint8_t ch) {
  switch (ch) {
    case '\r':
      cursorX_ = left_;
      break;
    case '\n':
      LineFeed();
      break;
    case '\b':
      if (cursorX_ > left_) --cursorX_;
      break;
    default:
      cells_[Index(cursorX_, cursorY_)] = Cell{ch, attr_};
      // The wrap happens at once: a glyph in the window's last cell scrolls.
      if (cursorX_ < right_) {
        ++cursorX_;
      } else {
        cursorX_ = left_;
        LineFeed();
      }
      break;
  }
  Touch();
}

size_t TextScreen::GroundRun(const uint8_t* bytes, size_t count, Sequences& sequences) {
  size_t i = 0;
  while (i < count) {
    switch (bytes[i]) {
      case '\r':
        cursorX_ = left_;
        ++i;
        continue;
      case '\n':
        LineFeed();
        ++i;
        continue;
      case 27: {  // a whole sequence goes on in the run
        const size_t used = sequences.ReadSequence(bytes + i, count - i);
        if (used == 0) break;
        i += used;
        continue;
      }
      case 7:  // the interpreter's own: bell, destructive backspace, tab
      case 8:
      case 9:
        break;
      default: {
        // Glyphs up to the next byte looked at above or the window's right
        // edge, where the cursor wraps at once as after a single glyph.
        Cell* cell = &cells_[Index(cursorX_, cursorY_)];
        const size_t room = static_cast<size_t>(right_ - cursorX_ + 1);
        const size_t limit = std::min(room, count - i);
        const size_t n = Glyphs(bytes + i, limit, cell, attr_);
        i += n;
        if (n == room) {
          cursorX_ = left_;
          LineFeed();
        } else {
          cursorX_ += static_cast<int>(n);
        }
        continue;
      }
    }
    break;
  }
  if (i > 0) Touch();
  return i;
}

void TextScreen::WriteText(std::string_view text) {
  for (char c : text) Teletype(static_cast<uint8_t>(c));
}

int TextScreen::CursorColumn() const { return cursorX_ - left_ + 1; }
int TextScreen::CursorRow() const { return cursorY_ - top_ + 1; }

void TextScreen::MoveCursor(int column, int row) {
  int x = left_ + column - 1, y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return;
  if (x == cursorX_ && y == cursorY_) return;
  cursorX_ = x;
  cursorY_ = y;
  Touch();
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > Columns || bottom > Rows || left > right || top > bottom) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursorX_ = left;
  cursorY_ = top;
  Touch();
}

void TextScreen::ClearRect(int left, int top, int right, int bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, static_cast<int>(Columns));
  bottom = std::min(bottom, static_cast<int>(Rows));
  if (left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y) Blank(&cells_[Index(left, y)], static_cast<size_t>(right - left + 1), attr_);
  Touch();
}

void TextScreen::ClearWindow() {
  ClearRect(left_, top_, right_, bottom_);
  cursorX_ = left_;
  cursorY_ = top_;
  Touch();
}

void TextScreen::ClearToEndOfRow() { ClearRect(cursorX_, cursorY_, right_, cursorY_); }

void TextScreen::ScrollUp() {
  if (left_ == 1 && right_ == Columns) {
    // Whole rows: the top row's slot becomes the bottom row's, cleared below.
    uint8_t* slots = &slot_[top_ - 1];
    const size_t moved = static_cast<size_t>(bottom_ - top_);
    const uint8_t first = slots[0];
#if defined(__SSE2__)
    if (moved >= 16) {
      // Two overlapping moves of sixteen, both read before either is written.
      const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 1));
      const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + moved + 1 - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(slots), head);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(slots + moved - 16), tail);
    } else
#endif
    {
      std::memmove(slots, slots + 1, moved);
    }
    slots[moved] = first;
    turned_ = true;
    BlankRow(&cells_[static_cast<size_t>(first) * Columns], attr_);  // the bottom row's slot
  } else {
    for (int y = top_; y < bottom_; ++y)
      std::copy(&cells_[Index(left_, y + 1)], &cells_[Index(right_, y + 1)] + 1, &cells_[Index(left_, y)]);
    Blank(&cells_[Index(left_, bottom_)], static_cast<size_t>(right_ - left_ + 1), attr_);
  }
  Touch();
}

void TextScreen::InsertRow() {
  for (int y = bottom_; y > cursorY_; --y)
    std::copy(&cells_[Index(left_, y - 1)], &cells_[Index(right_, y - 1)] + 1, &cells_[Index(left_, y)]);
  ClearRect(left_, cursorY_, right_, cursorY_);
}

void TextScreen::DeleteRow() {
  for (int y = cursorY_; y < bottom_; ++y)
    std::copy(&cells_[Index(left_, y + 1)], &cells_[Index(right_, y + 1)] + 1, &cells_[Index(left_, y)]);
  ClearRect(left_, bottom_, right_, bottom_);
}

void TextScreen::SetTextMode(int mode) {
  if (mode < 0 || mode > 3) return;
  mode_ = mode;
  attr_ = NormalAttr;
  SetWindow(1, 1, Columns, Rows);
  ClearWindow();
}

void TextScreen::Put(int column, int row, Cell cell) {
  if (column < 1 || row < 1 || column > Columns || row > Rows) return;
  cells_[Index(column, row)] = cell;
  Touch();
}

std::string TextScreen::RowText(int row) const {
  std::string text(Columns, ' ');
  if (row < 1 || row > Rows) return text;
  for (int x = 1; x <= Columns; ++x) text[x - 1] = static_cast<char>(At(x, row).Char);
  return text;
}

void TextScreen::SetShape(CursorShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  Touch();
}

void TextScreen::RestoreCells(const Cells& cells) {
  cells_ = cells;
  ResetSlots();
  Touch();
}

TextScreen::State TextScreen::SaveState() const {
  return State{left_, top_, right_, bottom_, cursorX_, cursorY_, attr_, shape_};
}

void TextScreen::RestoreState(const State& state) {
  SetWindow(state.Left, state.Top, state.Right, state.Bottom);
  MoveCursor(state.CursorX - left_ + 1, state.CursorY - top_ + 1);
  attr_ = state.Attr;
  SetShape(state.Shape);
  Touch();
}
