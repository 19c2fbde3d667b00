/*
 * Holds a tree of menu levels, puts the open ones on the screen as framed windows, and turns keys
 * into the code of a picked item. Building comes first and uses a stack of levels under
 * construction. After that, open_ holds the path from the top level to the innermost open submenu,
 * and the key loop acts on the last level of that path. Each level remembers its own highlight, so
 * the path and highlights outlast an erase and are drawn again by the next choice.
 */
#include "menu.h"

#include <algorithm>
#include <cctype>

Menu::Menu(Crt& crt) : crt_(crt) {}

// Erasing here takes the submenus off innermost first. Left to member destruction, a level's
// window would go before the items that own its submenus, and a submenu would then put back pieces
// of its parent's window. The Crt must outlive the menu.
Menu::~Menu() { Erase(); }

void Menu::OpenLevel(int left, int top, int helpRow, MenuOrientation orientation, FrameChars frame,
                     MenuColors colors, std::string header) {
  auto level = std::make_unique<Level>();
  level->Left = left;
  level->Top = top;
  level->HelpRow = helpRow;
  level->Orientation = orientation;
  level->Frame = frame;
  level->Colors = colors;
  level->Header = std::move(header);
  Level* raw = level.get();
  if (building_.empty()) {
    root_ = std::move(level);
    // The top level is on the open path from the start, so open_.back() is valid once a root
    // exists.
    open_ = {raw};
  } else {
    Level& parent = *building_.back();
    if (parent.Items.empty()) return;  // a level drops down from an item
    // The level lives on the heap, so the raw pointers kept in building_ and open_ stay good when
    // an Items vector grows and moves its items.
    parent.Items.back().Sub = std::move(level);
  }
  building_.push_back(raw);
}

void Menu::SetOptions(bool explode, bool shadow, int explodeDelayMs) {
  if (building_.empty()) return;
  Level& level = *building_.back();
  level.Explode = explode;
  level.Shadow = shadow;
  level.ExplodeDelay = explodeDelayMs;
}

void Menu::SetWidth(int columns) {
  if (!building_.empty()) building_.back()->Width = columns;
}

void Menu::AddItem(std::string label, int place, int hotKeyPos, int code, std::string help) {
  if (building_.empty()) return;
  Item item;
  item.Label = std::move(label);
  item.Place = place;
  item.HotKeyPos = hotKeyPos;
  item.Code = code;
  item.Help = std::move(help);
  building_.back()->Items.push_back(std::move(item));
}

void Menu::CloseLevel() {
  if (!building_.empty()) building_.pop_back();
}

// Changes the stored indexes at every depth without redrawing. The lambda takes itself as a
// parameter because it has no name to call itself by.
void Menu::ResetHighlights() {
  auto reset = [](auto& self, Level& level) -> void {
    level.Selected = 0;
    for (Item& item : level.Items)
      if (item.Sub) self(self, *item.Sub);
  };
  if (root_) reset(reset, *root_);
}

// A bar is one row of items between its frame lines, as wide as the given
// width or as its last item needs; a list has one row per place and is as
// wide as its longest label with a blank on either side.
void Menu::Geometry(const Level& level, int& right, int& bottom) const {
  int interior = 0, rows = 0;
  for (const Item& item : level.Items) {
    const int length = static_cast<int>(item.Label.size());
    if (level.Orientation == MenuOrientation::Horizontal) {
      interior = std::max(interior, item.Place + length);
      rows = 1;
    } else {
      interior = std::max(interior, length + 2);
      // The highest place counts, not the number of items, so places may leave gaps as empty rows.
      rows = std::max(rows, item.Place);
    }
  }
  interior = std::max(interior, static_cast<int>(level.Header.size()));
  // A given width already includes the frame. Otherwise two columns are added for it: a list at
  // Left 5 whose longest label has 10 characters gets interior 12, width 14 and right edge 18.
  int width = level.Width > 0 ? level.Width : interior + 2;
  right = level.Left + width - 1;
  bottom = level.Top + rows + 1;
}

// The window is built afresh from the current labels each time. When it does not fit on the screen
// the level stays without a window and the caller must not add it to the open path.
bool Menu::Show(Level& level) {
  if (level.Win && level.Win->Displayed()) return true;
  int right = 0, bottom = 0;
  Geometry(level, right, bottom);
  WindowColors colors{level.Colors.Frame, level.Colors.Header, level.Colors.Item};
  level.Win = std::make_unique<Window>(crt_, level.Left, level.Top, right, bottom, level.Frame,
                                       colors, level.Header);
  level.Win->SetExplode(level.Explode, level.ExplodeDelay);
  level.Win->SetShadow(level.Shadow, level.Colors.Shadow);
  if (!level.Win->Display()) {
    level.Win.reset();
    return false;
  }
  for (size_t i = 0; i < level.Items.size(); ++i) DrawItem(level, i);
  return true;
}

void Menu::Hide(Level& level) {
  if (level.Win) level.Win->Erase();
  level.Win.reset();
}

// Does nothing for a level that is off view, so labels and highlights can change at any time and
// appear when the level is next shown.
void Menu::DrawItem(Level& level, size_t index) {
  if (!level.Win || index >= level.Items.size()) return;
  const Item& item = level.Items[index];
  const bool selected = index == level.Selected;
  const MenuColors& k = level.Colors;
  const uint8_t attr = selected ? k.Selected : k.Item;
  TextScreen& s = crt_.Screen;
  int column = 0, row = 0;
  std::string text;
  if (level.Orientation == MenuOrientation::Horizontal) {
    // The highlight takes in one blank either side of the label.
    row = level.Top + 1;
    column = level.Left + item.Place;
    // These two tests keep the blanks from overwriting the bar's left and right frame lines.
    if (column - 1 > level.Left) PutText(s, column - 1, row, " ", attr);
    if (column + static_cast<int>(item.Label.size()) < level.Win->Right())
      PutText(s, column + static_cast<int>(item.Label.size()), row, " ", attr);
    text = item.Label;
  } else {
    row = level.Top + item.Place;
    const int interior = level.Win->Right() - level.Left - 1;
    text = " " + item.Label;
    // Padding to the full interior lets the highlight span the whole row; a label too long for a
    // fixed width is cut before the frame.
    text.resize(static_cast<size_t>(std::max(interior, 0)), ' ');
    column = level.Left + 1;
  }
  PutText(s, column, row, text, attr);
  if (!selected && item.HotKeyPos > 0 && item.HotKeyPos <= static_cast<int>(item.Label.size())) {
    // A list row begins with a blank, so its letters sit one column further right than on a bar.
    const int offset = level.Orientation == MenuOrientation::Horizontal ? 0 : 1;
    PutText(s, column + offset + item.HotKeyPos - 1, row,
            std::string_view(item.Label).substr(item.HotKeyPos - 1, 1), k.HotKey);
  }
}

void Menu::DrawHelp(const Level& level) {
  const int row = level.HelpRow;
  if (row < 1 || row > TextScreen::Rows) return;
  // The row is saved once, before the first help text covers it; saving again would capture the
  // menu's own text as the background.
  if (!helpSaved_) {
    helpBeneath_.clear();
    for (int c = 1; c <= TextScreen::Columns; ++c) helpBeneath_.push_back(crt_.Screen.At(c, row));
    helpSaved_ = true;
  }
  std::string text = level.Items.empty() ? std::string() : level.Items[level.Selected].Help;
  text.resize(TextScreen::Columns, ' ');
  PutText(crt_.Screen, 1, row, text, level.Colors.Help);
}

void Menu::Select(Level& level, size_t index) {
  if (index >= level.Items.size() || index == level.Selected) return;
  const size_t old = level.Selected;
  // The index changes before either item is drawn, because DrawItem compares against it to choose
  // the colours.
  level.Selected = index;
  DrawItem(level, old);
  DrawItem(level, index);
}

bool Menu::Activate(MenuChoice& choice, const PcKey& key) {
  Level& level = *open_.back();
  Item& item = level.Items[level.Selected];
  if (item.Sub) {
    // With an empty submenu the subtraction wraps to the largest size_t and leaves Selected alone;
    // the emptiness test below then keeps that level from opening.
    item.Sub->Selected = std::min(item.Sub->Selected, item.Sub->Items.size() - 1);
    if (!item.Sub->Items.empty() && Show(*item.Sub)) open_.push_back(item.Sub.get());
    return false;
  }
  choice.Code = item.Code;
  choice.Key = key;
  return true;
}

// Left and Right in a list that hangs from the bar move along the bar and
// open the next item's list, as pull-down menus do.
void Menu::MoveOnBar(int step) {
  while (open_.size() > 1) CloseInnermost();
  Level& bar = *open_.front();
  const int count = static_cast<int>(bar.Items.size());
  // Adding count keeps the remainder from going negative: with 3 items, highlight 0 and step -1,
  // (0 - 1 + 3) % 3 gives 2.
  Select(bar, static_cast<size_t>((static_cast<int>(bar.Selected) + step + count) % count));
}

MenuChoice Menu::Choose() {
  MenuChoice choice;
  if (!root_ || root_->Items.empty()) return choice;
  // Put back on view whatever was open when the menu was last erased.
  for (size_t i = 0; i < open_.size(); ++i)
    if (!Show(*open_[i])) {
      // Keeps the levels that did come up. If even the top one fails it stays on the path, since
      // the loop below needs a last element.
      open_.resize(i == 0 ? 1 : i);
      break;
    }
  crt_.Screen.SetShape(CursorShape::Hidden);
  for (;;) {
    // Fetched again on each pass, because the previous key may have opened or closed a level.
    Level& level = *open_.back();
    DrawHelp(level);
    const PcKey key = crt_.Device.ReadKey();
    const size_t n = level.Items.size();
    const bool bar = level.Orientation == MenuOrientation::Horizontal;
    const bool hangsFromBar = open_.size() == 2 &&
                              open_.front()->Orientation == MenuOrientation::Horizontal;
    if (key.Char == 27) {
      if (open_.size() > 1) {
        CloseInnermost();
        continue;
      }
      // The returned key is what tells this exit from a pick, as both carry an item's code.
      choice.Code = level.Items[level.Selected].Code;
      choice.Key = key;
      return choice;
    }
    if (key.Char == 13) {
      if (Activate(choice, key)) return choice;
      continue;
    }
    if (key.Char == 0) {
      const uint8_t scan = key.Scan;
      const uint8_t back = bar ? Scan::Left : Scan::Up;
      const uint8_t forward = bar ? Scan::Right : Scan::Down;
      if (scan == back) {
        // The highlight wraps at both ends. n is not zero here, since empty levels are not opened.
        Select(level, (level.Selected + n - 1) % n);
      } else if (scan == forward) {
        Select(level, (level.Selected + 1) % n);
      } else if (scan == Scan::Home) {
        Select(level, 0);
      } else if (scan == Scan::End) {
        Select(level, n - 1);
      } else if (bar && (scan == Scan::Down || scan == Scan::Up)) {
        if (level.Items[level.Selected].Sub && Activate(choice, key)) return choice;
      } else if (!bar && (scan == Scan::Left || scan == Scan::Right)) {
        if (hangsFromBar) {
          // MoveOnBar closes the list, so level must not be used as the innermost level after
          // this. The neighbour's list opens only if it has one; a leaf on the bar is highlighted
          // but not picked.
          MoveOnBar(scan == Scan::Left ? -1 : 1);
          Level& top = *open_.front();
          if (top.Items[top.Selected].Sub) Activate(choice, key);
        } else if (scan == Scan::Left) {
          CloseInnermost();
        } else if (level.Items[level.Selected].Sub) {
          Activate(choice, key);
        }
      }
      continue;
    }
    // A hot key moves to the next item that has it; when no other item of
    // the level shares it, it also opens or picks that item.
    const int wanted = std::toupper(key.Char);
    size_t matches = 0, first = n;
    // The search starts after the highlight and ends on it. With 4 items, highlight 1 and a letter
    // shared by items 0 and 3, the order is 2, 3, 0, 1, so the first press goes to 3 and the next
    // to 0. A sole match already highlighted is still found.
    for (size_t k = 1; k <= n; ++k) {
      const size_t i = (level.Selected + k) % n;
      const Item& item = level.Items[i];
      if (item.HotKeyPos < 1 || item.HotKeyPos > static_cast<int>(item.Label.size())) continue;
      // The cast matters for characters above 127, which a signed char would hand to toupper as
      // invalid negative values.
      if (std::toupper(static_cast<unsigned char>(item.Label[item.HotKeyPos - 1])) != wanted) continue;
      ++matches;
      if (first == n) first = i;
    }
    if (matches == 0) continue;
    Select(level, first);
    if (matches == 1 && Activate(choice, key)) return choice;
  }
}

void Menu::CloseInnermost() {
  // The top level stays on the path, even for Esc or Left handling.
  if (open_.size() <= 1) return;
  Hide(*open_.back());
  open_.pop_back();
}

// Searches depth first, an item before its submenu, so the first of several items with the same
// code wins.
Menu::Item* Menu::Find(Level& level, int code) {
  for (Item& item : level.Items) {
    if (item.Code == code) return &item;
    if (item.Sub)
      if (Item* found = Find(*item.Sub, code)) return found;
  }
  return nullptr;
}

bool Menu::Rename(int code, std::string_view label) {
  if (!root_) return false;
  Item* item = Find(*root_, code);
  if (!item) return false;
  std::string text(label);
  // Keeping the old length keeps the window's fitted size and the neighbours' places valid.
  text.resize(item->Label.size(), ' ');
  item->Label = text;
  for (Level* level : open_)
    for (size_t i = 0; i < level->Items.size(); ++i)
      if (&level->Items[i] == item) DrawItem(*level, i);
  return true;
}

void Menu::Erase() {
  // Innermost first, because each window puts back the cells it covered, and those include parts
  // of its parents. open_ itself is left as it is for the next Choose.
  for (size_t i = open_.size(); i-- > 0;) Hide(*open_[i]);
  if (helpSaved_ && root_) {
    const int row = root_->HelpRow;
    for (int c = 1; c <= TextScreen::Columns; ++c) crt_.Screen.Put(c, row, helpBeneath_[c - 1]);
    helpSaved_ = false;
  }
}

int Menu::HighlightedCode() const {
  if (open_.empty() || open_.back()->Items.empty()) return 0;
  return open_.back()->Items[open_.back()->Selected].Code;
}
