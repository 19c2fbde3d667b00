/*
 * Edits a set of fields on the screen through text copies of their values. The Add calls queue the
 * fields in the order the cursor visits them, each with a pointer to its target and the target's
 * value as text. Run draws them, changes the texts key by key and calls Store once the form is
 * left, so the targets keep their old values until then and must outlive Run.
 */
#include "entry.h"

#include <algorithm>

#include "window.h"

void EntryForm::AddTextField(std::string prompt, int promptColumn, int promptRow, int column,
                             int row, int width, Str<255>& target) {
  fields_.push_back({.FieldKind = Kind::Text, .Prompt = std::move(prompt), .PromptColumn = promptColumn,
                     .PromptRow = promptRow, .Column = column, .Row = row, .Width = width,
                     .TextTarget = &target, .Text = target.ToString()});
}

void EntryForm::AddCharField(std::string prompt, int promptColumn, int promptRow, int column,
                             int row, uint8_t low, uint8_t high, uint8_t& target) {
  fields_.push_back({.FieldKind = Kind::Char, .Prompt = std::move(prompt), .PromptColumn = promptColumn,
                     .PromptRow = promptRow, .Column = column, .Row = row, .Width = 1, .Low = low,
                     .High = high, .CharTarget = &target, .Text = std::string(1, static_cast<char>(target))});
}

void EntryForm::AddNumberField(std::string prompt, int promptColumn, int promptRow, int column,
                               int row, int low, int high, Word& target) {
  fields_.push_back({.FieldKind = Kind::Number, .Prompt = std::move(prompt), .PromptColumn = promptColumn,
                     .PromptRow = promptRow, .Column = column, .Row = row, .Width = 3, .Low = low,
                     .High = high, .NumberTarget = &target, .Text = std::to_string(target.Get())});
  Field& f = fields_.back();
  // A value of more than three digits, such as 1000, does not fit the input area and starts out
  // blank; unless the field is edited, Store leaves the target at 1000.
  if (static_cast<int>(f.Text.size()) > f.Width) f.Text.clear();
}

void EntryForm::Draw(const Field& f) const {
  PutText(crt_.Screen, f.PromptColumn, f.PromptRow, f.Prompt, promptAttr_);
  // A stored text longer than the input area shows its first Width characters.
  std::string shown = f.Text.substr(0, static_cast<size_t>(f.Width));
  shown.resize(static_cast<size_t>(f.Width), static_cast<char>(pad_));
  PutText(crt_.Screen, f.Column, f.Row, shown, fieldAttr_);
}

bool EntryForm::Accepts(const Field& f, uint8_t ch) const {
  if (ch < 32) return false;
  switch (f.FieldKind) {
    case Kind::Text: return true;
    case Kind::Char: {
      if (f.Low == f.High) return true;
      // Compares as upper case, since Run stores the letter that way: with bounds 'A' to 'Z' a
      // typed 'q' passes as 'Q'.
      const uint8_t up = (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 32) : ch;
      return up >= f.Low && up <= f.High;
    }
    case Kind::Number: return (ch >= '0' && ch <= '9') || ch == ' ';
  }
  return false;
}

// A number field holds a whole number once its surrounding blanks are taken
// off; all blanks read as 0.
bool EntryForm::Valid(const Field& f, int& value) const {
  value = 0;
  if (f.FieldKind != Kind::Number) return true;
  const size_t first = f.Text.find_first_not_of(' ');
  if (first == std::string::npos) return f.Low <= 0 && 0 <= f.High;
  const size_t last = f.Text.find_last_not_of(' ');
  // A blank between digits fails here: " 12" gives 12, but "1 2" is refused. At most three
  // characters come in, so value cannot pass 999.
  for (size_t i = first; i <= last; ++i) {
    if (f.Text[i] < '0' || f.Text[i] > '9') return false;
    value = value * 10 + (f.Text[i] - '0');
  }
  return value >= f.Low && value <= f.High;
}

void EntryForm::Store() {
  for (Field& f : fields_) {
    if (!f.Edited) continue;  // an untouched field keeps its stored value whole
    switch (f.FieldKind) {
      case Kind::Text: f.TextTarget->Assign(f.Text); break;
      case Kind::Char: *f.CharTarget = static_cast<uint8_t>(f.Text[0]); break;
      case Kind::Number: {
        int value = 0;
        // The result needs no check: an edited field is left only through leave in Run, which
        // refuses a bad number. The call is made for value.
        Valid(f, value);
        f.NumberTarget->Set(static_cast<uint16_t>(value));
        break;
      }
    }
  }
}

void EntryForm::Run() {
  if (fields_.empty()) return;
  TextScreen& s = crt_.Screen;
  const CursorShape oldShape = s.Shape();
  for (const Field& f : fields_) Draw(f);

  size_t current = 0;
  int pos = 0;
  bool insert = true;
  bool fresh = true;  // the first character typed in a field replaces its text
  const size_t n = fields_.size();

  // Leaving a field is refused while its number is not a whole number in range.
  auto leave = [&](size_t next) {
    int value = 0;
    if (!Valid(fields_[current], value)) {
      RefusalBeep(crt_);
      return false;
    }
    // The new field starts at its first character with fresh set, so typing at once replaces its
    // whole text.
    current = next;
    pos = 0;
    fresh = true;
    return true;
  };

  for (;;) {
    Field& f = fields_[current];
    // After typing into the last cell of a full field, pos equals Width, one past the area; the
    // cursor is then shown on the last cell. MoveCursor counts from the text window, so the screen
    // position is converted: column 20 in a window starting at column 8 becomes 13.
    const int visible = std::min(pos, f.Width - 1);
    s.MoveCursor(f.Column + visible - s.WindowLeft() + 1, f.Row - s.WindowTop() + 1);
    s.SetShape(insert ? CursorShape::Normal : CursorShape::Block);
    const PcKey key = crt_.Device.ReadKey();

    // Editing cuts a stored text that is longer than the input area.
    auto edit = [&] {
      if (!f.Edited && static_cast<int>(f.Text.size()) > f.Width) f.Text.resize(f.Width);
      f.Edited = true;
      fresh = false;
    };

    // Each of these keys ends the form and keeps the edits; no key discards them.
    if (key.Char == 27 || (key.Char == 0 && (key.Scan == Scan::PageDown || key.Scan == Scan::F10))) {
      if (leave(current)) break;
      continue;
    }
    if (key.Char == 13) {
      if (current + 1 == n) {
        if (leave(current)) break;
      } else {
        leave(current + 1);
      }
      continue;
    }
    if (key.Char == 9 || (key.Char == 0 && key.Scan == Scan::Tab)) {
      // Adding n before subtracting keeps the unsigned index from wrapping below zero: from field
      // 0 of 3, Shift-Tab gives (0 + 3 - 1) % 3 = 2.
      leave(key.Shift ? (current + n - 1) % n : (current + 1) % n);
      continue;
    }
    if (key.Char == 0) {
      const int length = static_cast<int>(std::min<size_t>(f.Text.size(), f.Width));
      switch (key.Scan) {
        case Scan::Down: leave((current + 1) % n); break;
        case Scan::Up: leave((current + n - 1) % n); break;
        case Scan::Left: pos = std::max(0, pos - 1); fresh = false; break;
        case Scan::Right: pos = std::min(std::min(length, f.Width - 1), pos + 1); fresh = false; break;
        case Scan::Home: pos = 0; fresh = false; break;
        case Scan::End: pos = std::min(length, f.Width - 1); fresh = false; break;
        case Scan::Insert: insert = !insert; break;
        case Scan::Delete:
          edit();
          // A Char field is blanked instead of emptied, because Store reads its Text[0].
          if (f.FieldKind == Kind::Char) f.Text.assign(1, ' ');
          else if (pos < static_cast<int>(f.Text.size())) f.Text.erase(pos, 1);
          Draw(f);
          break;
        default: break;
      }
      continue;
    }
    if (key.Char == 8) {
      edit();
      if (f.FieldKind == Kind::Char) f.Text.assign(1, ' ');
      else if (pos > 0) f.Text.erase(--pos, 1);
      Draw(f);
      continue;
    }
    if (key.Char == 25) {  // Ctrl-Y: clear the field
      edit();
      f.Text.assign(f.FieldKind == Kind::Char ? 1 : 0, ' ');
      pos = 0;
      Draw(f);
      continue;
    }
    if (!Accepts(f, key.Char)) {
      RefusalBeep(crt_);
      continue;
    }
    uint8_t ch = key.Char;
    if (f.FieldKind == Kind::Char) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
      edit();
      f.Text = std::string(1, static_cast<char>(ch));
      Draw(f);
      continue;
    }
    // edit clears fresh, so its value is taken first. Moving the cursor inside the field clears it
    // too, which lets the user amend the old text instead of replacing it.
    const bool replace = fresh;
    edit();
    if (replace) {
      f.Text.clear();
      pos = 0;
    }
    if (insert || pos >= static_cast<int>(f.Text.size())) {
      // Overwriting at the end of the text also comes here, as there is no character to replace.
      // In insert mode a full field refuses the key even with the cursor in the middle.
      if (static_cast<int>(f.Text.size()) >= f.Width) {
        RefusalBeep(crt_);
        continue;
      }
      f.Text.insert(f.Text.begin() + pos, static_cast<char>(ch));
    } else {
      f.Text[pos] = static_cast<char>(ch);
    }
    pos = std::min(pos + 1, f.Width);
    Draw(f);
  }
  Store();
  s.SetShape(oldShape);
}
