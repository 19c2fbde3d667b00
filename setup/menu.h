// Pull-down menus: a tree of levels (a horizontal bar or vertical lists),
// each a framed window with items that carry a place, a hot key, a numeric
// code and a help text shown on the help row. The menu keeps its state
// between choices: the same submenus stay open with the same highlights.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crt.h"
#include "window.h"

enum class MenuOrientation { Horizontal, Vertical };

struct MenuColors {
  uint8_t Frame = 0x1F;
  uint8_t Header = 0x70;
  uint8_t Item = 0x1F;
  uint8_t Selected = 0x0F;
  uint8_t HotKey = 0x1E;
  uint8_t Help = 0x0F;
  uint8_t Disabled = 0x17;
  uint8_t Shadow = 0x7F;
};

struct MenuChoice {
  int Code = 0;
  PcKey Key;
};

class Menu {
 public:
  explicit Menu(Crt& crt);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Building. The first level opened is the top one; a level opened right
  // after an item drops down from that item; an item added after a level is
  // closed belongs to the enclosing level.
  void OpenLevel(int left, int top, int helpRow, MenuOrientation orientation, FrameChars frame,
                 MenuColors colors, std::string header);
  void SetOptions(bool explode, bool shadow, int explodeDelayMs);  // the level being built
  void SetWidth(int columns);  // frame width of the level being built, frame included
  // place: column inside the bar, or row inside the list; hotKeyPos: 1-based
  // position of the hot-key letter in the label, 0 for none.
  void AddItem(std::string label, int place, int hotKeyPos, int code, std::string help);
  void CloseLevel();
  void ResetHighlights();  // every level's highlight on its first item

  // Runs until a leaf is picked (Enter or its hot key) or Esc is pressed on
  // the top level; then the code is that of the top level's highlighted item.
  MenuChoice Choose();
  // Closes the innermost open submenu; its parent's item stays highlighted.
  void CloseInnermost();
  // Gives the item with the code a new label at the old label's width (a
  // shorter text padded with blanks, a longer one cut). False when no item
  // has the code.
  bool Rename(int code, std::string_view label);
  // Takes the whole menu off the screen, giving back what was beneath; the
  // state stays for the next Choose.
  void Erase();

  // What is on view: the code of the highlighted item of the innermost open
  // level, and how many levels are open.
  int HighlightedCode() const;
  size_t OpenLevels() const { return open_.size(); }

 private:
  struct Level;
  struct Item {
    std::string Label;
    int Place = 0;
    int HotKeyPos = 0;
    int Code = 0;
    std::string Help;
    std::unique_ptr<Level> Sub;
  };
  struct Level {
    int Left = 1, Top = 1, HelpRow = 24;
    MenuOrientation Orientation = MenuOrientation::Vertical;
    FrameChars Frame = SingleFrame;
    MenuColors Colors;
    std::string Header;
    bool Explode = false, Shadow = false;
    int ExplodeDelay = 0;
    int Width = 0;  // 0: fitted to the items
    std::vector<Item> Items;
    size_t Selected = 0;
    std::unique_ptr<Window> Win;  // while on view
  };

  void Geometry(const Level& level, int& right, int& bottom) const;
  bool Show(Level& level);
  void Hide(Level& level);
  void DrawItem(Level& level, size_t index);
  void DrawHelp(const Level& level);
  void Select(Level& level, size_t index);
  // Opens the highlighted item's submenu, or reports a leaf.
  bool Activate(MenuChoice& choice, const PcKey& key);
  void MoveOnBar(int step);
  static Item* Find(Level& level, int code);

  Crt& crt_;
  std::unique_ptr<Level> root_;
  std::vector<Level*> building_;
  std::vector<Level*> open_;  // the top level and the open submenus, outermost first
  bool helpSaved_ = false;
  std::vector<Cell> helpBeneath_;
};
