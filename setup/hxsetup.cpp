/*
 * Lets the sysop edit a configuration record through a tree of menus. BuildMenuTree lays out the
 * tree once and gives the items their codes; RunSetup then loops, turning the code that Choose
 * returns into a change of the record, a colour pick or a form. The codes of the value lists are
 * offsets into the tables at the top, so tables, codes and the loops over them must change
 * together. Edits stay in the record in memory, and the save callback runs only when Yes is picked
 * on the Save bar reached through Quit.
 */
#include "hxsetup.h"

#include <array>

#include "colors.h"
#include "entry.h"
#include "window.h"

namespace {

const std::string Product = "Heraldix 2.1 \xFE ";

// One line of a colour menu. The member pointer lets RunSetup store a pick into the right string
// of the record without a branch for each colour.
struct ColorItem {
  int Code;
  const char* Label;
  int Row;  // of the picker's upper-left corner, at column 26
  ColorString ConfigRecord::*Field;
};

// The picker covers ten rows from Row, so 15 reaches down to row 24 and 4 to row 13. PickColor
// moves a window that would leave the screen to the upper-left corner, so a new Row has to leave
// room for all ten.
const ColorItem GlobalColors[] = {
    {CodeBoldChar, "Bold Char", 12, &ConfigRecord::BoldCharColor},
    {CodeBorderChar, "Border Char", 13, &ConfigRecord::BorderCharColor},
    {CodeDayMonthYear, "Day/Month/Year", 14, &ConfigRecord::DayMonthYearColor},
    {CodeNormalChar, "Normal Char", 15, &ConfigRecord::NormalCharColor},
    {CodePauseContinueColor, "Pause/Continue", 4, &ConfigRecord::PauseContinueColor},
    {CodeWeekDay, "Week Day", 5, &ConfigRecord::WeekDayColor},
};
const ColorItem QuoteColors[] = {
    {CodeQuoteAuthor, "Author", 13, &ConfigRecord::QuoteAuthorColor},
    {CodeQuoteText, "Text", 14, &ConfigRecord::QuoteTextColor},
    {CodeQuoteTitle, "Tittle", 15, &ConfigRecord::QuoteTitleColor},
    {CodeQuoteUnderlineColor, "Underline", 4, &ConfigRecord::QuoteUnderlineColor},
};
const ColorItem BirthdayColors[] = {
    {CodeBirthdayDate, "Date", 14, &ConfigRecord::BirthdayDateColor},
    {CodeBirthdayName, "Name", 15, &ConfigRecord::BirthdayNameColor},
    {CodeBirthdayTitle, "Tittle", 4, &ConfigRecord::BirthdayTitleColor},
    {CodeBirthdayUnderlineColor, "Underline", 5, &ConfigRecord::BirthdayUnderlineColor},
};
const ColorItem NewsColors[] = {
    {CodeNewsDate, "Date", 3, &ConfigRecord::NewsDateColor},
    {CodeNewsTitle, "Tittle", 4, &ConfigRecord::NewsTitleColor},
};

// Null means the code is no colour item, and RunSetup then goes on to its other tests. The first
// match wins, so a code must appear in just one of the tables.
const ColorItem* FindColorItem(int code) {
  for (const ColorItem& c : GlobalColors) if (c.Code == code) return &c;
  for (const ColorItem& c : QuoteColors) if (c.Code == code) return &c;
  for (const ColorItem& c : BirthdayColors) if (c.Code == code) return &c;
  for (const ColorItem& c : NewsColors) if (c.Code == code) return &c;
  return nullptr;
}

// Menu and record both find a sample by its distance from the first code of its list, so the order
// is free but the length is not: BuildMenuTree repeats it as 6 and 4, and RunSetup takes index 4
// of an underline list as None.
const uint8_t BorderSamples[] = {'-', '=', 0xB0, 0xC4, 0xCD, 0xF0};
const uint8_t UnderlineSamples[] = {'-', '=', 0xC4, 0xCD};

struct Switch {
  const char* Name;  // the label's text before its state
  uint8_t ConfigRecord::*Field;
  int Row;  // of its On/Off choice
};
// The order fixes the codes: entry i is the item CodeToggle + i, with On at CodeToggleOn + 2 * i
// and Off at the code after it. A seventh entry would also need the 6 in BuildMenuTree and the 12
// in RunSetup raised.
const Switch Switches[] = {
    {"Quote", &ConfigRecord::QuoteOn, 14},
    {"BirthDay", &ConfigRecord::BirthdayOn, 15},
    {"News", &ConfigRecord::NewsOn, 16},
    {"HxBirth.A??", &ConfigRecord::BirthdayScreenOn, 17},
    {"InBound", &ConfigRecord::InboundOn, 17},
    {"Stop News", &ConfigRecord::StopNewsOn, 17},
};

struct Prompt {
  const char* Name;
  uint8_t ConfigRecord::*Field;
  int Row;
};
// Ordered like the codes from CodeQuotePrompt. News must stay last, because RunSetup ends the
// range at its Continue code and opens the minimum-news form for it.
const Prompt Prompts[] = {
    {"Quote", &ConfigRecord::QuoteContinue, 13},
    {"BirthDay", &ConfigRecord::BirthdayContinue, 14},
    {"News", &ConfigRecord::NewsContinue, 15},
};

std::string Samples(uint8_t ch) { return std::string(8, static_cast<char>(ch)); }

// Every menu level has the same look.
void Level(Menu& menu, int left, int top, MenuOrientation orientation, std::string header = {}) {
  menu.OpenLevel(left, top, 24, orientation, SingleFrame, MenuColors{}, std::move(header));
  menu.SetOptions(true, true, 10);
}

void Vertical(Menu& menu, int left, int top) { Level(menu, left, top, MenuOrientation::Vertical); }

void ColorLevel(Menu& menu, int left, int top, const ColorItem* begin, const ColorItem* end) {
  Vertical(menu, left, top);
  int place = 1;
  for (const ColorItem* c = begin; c != end; ++c) menu.AddItem(c->Label, place++, 1, c->Code, "");
  menu.CloseLevel();
}

void SampleLevel(Menu& menu, int left, int top, const uint8_t* samples, int count, int firstCode) {
  Vertical(menu, left, top);
  for (int i = 0; i < count; ++i) menu.AddItem(Samples(samples[i]), i + 1, 0, firstCode + i, "");
  // None takes the code after the last sample: in a list of 4, the samples are offsets 0 to 3 and
  // None is 4.
  menu.AddItem("None", count + 1, 1, firstCode + count, "");
  menu.CloseLevel();
}

}  // namespace

// The three labels are padded to the same 18 characters, so a new choice does not change the
// length of the menu line.
std::string ScopeLabel(uint8_t scope) {
  switch (scope) {
    case 2: return "BirthDays Of Month";
    case 3: return "BirthDays Of Year ";
    default: return "BirthDays Of Day  ";  // also for a value outside 1..3
  }
}

// which indexes Prompts unchecked and must be 0 to 2. Both endings have 11 characters, so the
// label keeps its length when the state changes.
std::string PromptLabel(int which, bool continuePrompt) {
  const std::string name = Prompts[which].Name;
  return continuePrompt ? name + " (Continue)" : name + "    (Pause)";
}

std::string ToggleLabel(int which, bool on) {
  const std::string name = Switches[which].Name;
  return on ? name + "  (On)" : name + " (Off)";
}

// The order of calls makes the nesting: an opened level belongs to the item added last, and needs
// its CloseLevel before the parent's next item is added. The state labels are taken from config at
// this moment; later changes reach them through SetValue.
void BuildMenuTree(Menu& menu, const ConfigRecord& config) {
  const std::string setUp = Product + "SetUp \xFE ";
  const std::string defaults = setUp + "Defaults \xFE ";

  Level(menu, 1, 1, MenuOrientation::Horizontal, " Heraldix 2.1 ");
  menu.SetWidth(27);
  menu.AddItem("BBS Info", 3, 1, CodeBbsInfo, Product + "BBS Info");
  menu.AddItem("SetUp", 13, 1, CodeSetUp, Product + "SetUp");
  Vertical(menu, 14, 3);
  menu.AddItem("Defaults", 1, 1, CodeDefaults, setUp + "Defaults");
  Vertical(menu, 17, 5);
  menu.AddItem("Border", 1, 1, CodeBorder, defaults + "Border");
  SampleLevel(menu, 20, 7, BorderSamples, 6, CodeBorderSample);
  menu.AddItem("Colors", 2, 1, CodeColors, defaults + "Colors");
  Vertical(menu, 20, 8);
  const std::string colors = defaults + "Colors \xFE ";
  menu.AddItem("Global", 1, 1, CodeColorsGlobal, colors + "Global");
  ColorLevel(menu, 23, 10, std::begin(GlobalColors), std::end(GlobalColors));
  menu.AddItem("Quote", 2, 1, CodeColorsQuote, colors + "Quote");
  ColorLevel(menu, 23, 11, std::begin(QuoteColors), std::end(QuoteColors));
  menu.AddItem("BirthDay", 3, 1, CodeColorsBirthday, colors + "BirthDay");
  ColorLevel(menu, 23, 12, std::begin(BirthdayColors), std::end(BirthdayColors));
  menu.AddItem("News", 4, 1, CodeColorsNews, colors + "News");
  ColorLevel(menu, 23, 13, std::begin(NewsColors), std::end(NewsColors));
  menu.CloseLevel();  // Colors
  menu.AddItem("Underlines", 3, 1, CodeUnderlines, defaults + "Underlines");
  Vertical(menu, 20, 9);
  const std::string underlines = defaults + "Underlines \xFE ";
  menu.AddItem("BirthDay Underline", 1, 1, CodeBirthdayUnderline, underlines + "BirthDay Underline");
  SampleLevel(menu, 23, 11, UnderlineSamples, 4, CodeBirthdayUnderlineSample);
  menu.AddItem("Quote Underline", 2, 1, CodeQuoteUnderline, underlines + "Quote Underline");
  SampleLevel(menu, 23, 12, UnderlineSamples, 4, CodeQuoteUnderlineSample);
  menu.CloseLevel();  // Underlines
  menu.CloseLevel();  // Defaults
  menu.AddItem("Directories", 2, 1, CodeDirectories, setUp + "Directories");
  menu.AddItem("Language", 3, 1, CodeLanguage, setUp + "Language");
  Vertical(menu, 17, 7);
  menu.SetWidth(20);
  const std::string language = setUp + "Language \xFE ";
  menu.AddItem("Days Of Week", 1, 1, CodeDaysOfWeek, language + "Days of Week");
  menu.AddItem("Months of Year", 2, 1, CodeMonthsOfYear, language + "Months of Year");
  menu.AddItem("Others", 3, 1, CodeOthers, language + "Others");
  menu.CloseLevel();  // Language
  menu.AddItem("Settings", 4, 1, CodeSettings, setUp + "Settings");
  Vertical(menu, 17, 8);
  const std::string settings = setUp + "Settings \xFE ";
  menu.AddItem(ScopeLabel(config.BirthdaysScope), 1, 1, CodeBirthdaysOf, settings + "BirthDays of");
  Vertical(menu, 20, 10);
  menu.AddItem("Day", 1, 1, CodeScopeDay, "");
  menu.AddItem("Month", 2, 1, CodeScopeMonth, "");
  menu.AddItem("Year", 3, 1, CodeScopeYear, "");
  menu.CloseLevel();  // BirthDays Of
  menu.AddItem("Pause/Continue", 2, 1, CodePauseContinue, settings + "Pause/Continue");
  Vertical(menu, 20, 11);
  for (int i = 0; i < 3; ++i) {
    const bool continuePrompt = config.*(Prompts[i].Field) != 0;
    menu.AddItem(PromptLabel(i, continuePrompt), i + 1, 1, CodeQuotePrompt + i, "");
    Vertical(menu, 23, Prompts[i].Row);
    // Pause gets the even offset and Continue the odd one, and RunSetup undoes this by division:
    // offset 3 gives 3 / 2 = 1, BirthDay, with remainder 1, Continue.
    menu.AddItem("Pause", 1, 1, CodeQuotePause + 2 * i, "");
    menu.AddItem("Continue", 2, 1, CodeQuotePause + 2 * i + 1, "");
    menu.CloseLevel();
  }
  menu.CloseLevel();  // Pause/Continue
  menu.AddItem("Toggles", 3, 1, CodeToggles, settings + "Toggles");
  Vertical(menu, 20, 12);
  for (int i = 0; i < 6; ++i) {
    const bool on = config.*(Switches[i].Field) != 0;
    menu.AddItem(ToggleLabel(i, on), i + 1, 1, CodeToggle + i, "");
    Vertical(menu, 23, Switches[i].Row);
    // Here the even offset stores 1, the reverse of the prompts, where the odd one does: offset 7
    // is switch 3 with remainder 1, so Off.
    menu.AddItem("On", 1, 1, CodeToggleOn + 2 * i, "");
    menu.AddItem("Off", 2, 1, CodeToggleOn + 2 * i + 1, "");
    menu.CloseLevel();
  }
  menu.CloseLevel();  // Toggles
  menu.CloseLevel();  // Settings
  menu.CloseLevel();  // SetUp
  menu.AddItem("Quit", 20, 1, CodeQuit, Product + "Quit");
  Vertical(menu, 21, 3);
  menu.AddItem("No", 1, 1, CodeQuitNo, Product + "Quit \xFE No");
  menu.AddItem("Yes", 2, 1, CodeQuitYes, Product + "Quit \xFE Yes");
  menu.CloseLevel();  // Quit
  menu.CloseLevel();  // main bar
  menu.ResetHighlights();
}

namespace {

// A form's window, cleared, over whatever is on the screen; nothing happens
// when it cannot be shown.
template <typename Describe, typename After>
void RunForm(Crt& crt, int left, int top, int right, int bottom, const char* header,
             Describe describe, After after) {
  Window window(crt, left, top, right, bottom, crt.Frame, WindowColors{0x1F, 0x70, 0x1F}, header);
  if (!window.Display()) return;
  EntryForm form(crt);
  form.SetColors(0x1F, 0x70);
  form.SetPadChar(' ');
  describe(form);
  form.Run();
  after();
  window.Erase();
}

void Nothing() {}

}  // namespace

void BbsInfoForm(Crt& crt, ConfigRecord& config) {
  RunForm(crt, 7, 5, 51, 12, " BBS Info ", [&](EntryForm& f) {
    f.AddTextField("BBS Name   ", 9, 7, 20, 7, 15, config.BbsName);
    f.AddTextField("SysOp      ", 9, 9, 20, 9, 30, config.SysOpName);
  }, Nothing);
}

// A directory ends with the separator it already uses: a slash for a POSIX
// path, else a backslash. A 45-character entry, the input width, gets none.
void EndDirectory(Str<255>& directory) {
  std::string text = directory.ToString();
  // 45 is the width DirectoriesForm gives these fields; a separator added here would be a 46th
  // character that the form cannot show.
  if (text.size() >= 45) return;
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return;
  text += text.find('/') != std::string::npos ? '/' : '\\';
  directory.Assign(text);
}

void DirectoriesForm(Crt& crt, ConfigRecord& config) {
  RunForm(crt, 17, 6, 75, 11, " Directories ", [&](EntryForm& f) {
    f.AddTextField("MsgBase   ", 19, 8, 29, 8, 45, config.MsgBaseDir);
    f.AddTextField("TxtFiles  ", 19, 9, 29, 9, 45, config.TxtFilesDir);
  }, [&] {
    // Run has stored the texts by now. Both entries are completed whether or not they were edited,
    // so just opening and leaving this form can change the record.
    EndDirectory(config.MsgBaseDir);
    EndDirectory(config.TxtFilesDir);
  });
}

void DaysOfWeekForm(Crt& crt, ConfigRecord& config) {
  static const char* const prompts[7] = {"Sunday    ", "Monday    ", "Tuesday   ", "Wednesday ",
                                         "Thursday  ", "Friday    ", "Saturday  "};
  RunForm(crt, 20, 9, 76, 16, " Days Of Week ", [&](EntryForm& f) {
    for (int i = 0; i < 7; ++i) {
      // Four days stand on the left and three on the right: Friday, index 5, gets row 11 + 1 = 12,
      // beside Monday. The same index goes into DayNames, so Sunday is 0.
      const bool left = i < 4;
      const int row = 11 + (left ? i : i - 4);
      f.AddTextField(prompts[i], left ? 22 : 49, row, left ? 32 : 60, row, 15, config.DayNames[i]);
    }
  }, Nothing);
}

void MonthsOfYearForm(Crt& crt, ConfigRecord& config) {
  static const char* const prompts[12] = {"January   ", "February  ", "March     ", "April     ",
                                          "May       ", "June      ", "July      ", "August    ",
                                          "September ", "October   ", "November  ", "December  "};
  RunForm(crt, 20, 10, 76, 19, " Months of Year ", [&](EntryForm& f) {
    for (int i = 0; i < 12; ++i) {
      const bool left = i < 6;
      const int row = 12 + i % 6;
      f.AddTextField(prompts[i], left ? 22 : 49, row, left ? 32 : 60, row, 15, config.MonthNames[i]);
    }
  }, Nothing);
}

void OthersForm(Crt& crt, ConfigRecord& config) {
  RunForm(crt, 20, 11, 78, 23, " Others ", [&](EntryForm& f) {
    f.AddTextField("Quote     ", 22, 13, 32, 13, 45, config.QuoteLabel);
    f.AddTextField("Birthdays ", 22, 14, 32, 14, 45, config.BirthdaysLabel);
    f.AddTextField("Of        ", 22, 15, 32, 15, 5, config.OfLabel);
    f.AddTextField("Pause     ", 22, 16, 32, 16, 30, config.PauseLabel);
    f.AddTextField("Continue  ", 22, 17, 32, 17, 30, config.ContinueLabel);
    // Equal bounds switch off the range check, so any character from code 32 up can be the answer
    // key; a typed y is stored as Y.
    f.AddCharField("Yes ", 64, 17, 68, 17, 0, 0, config.YesKey);
    f.AddCharField("No ", 71, 17, 74, 17, 0, 0, config.NoKey);
    f.AddTextField("UserName  ", 22, 19, 32, 19, 15, config.UserNameLabel);
    f.AddTextField("Location  ", 52, 19, 62, 19, 15, config.LocationLabel);
    f.AddTextField("Start     ", 22, 20, 32, 20, 6, config.StartLabel);
    f.AddTextField("Times     ", 52, 20, 62, 20, 6, config.TimesLabel);
    f.AddTextField("Baud      ", 22, 21, 32, 21, 6, config.BaudLabel);
  }, Nothing);
}

void MinimumNewsForm(Crt& crt, ConfigRecord& config) {
  RunForm(crt, 26, 18, 45, 22, " Minimum News ", [&](EntryForm& f) {
    f.AddNumberField("Minimum News ", 28, 20, 41, 20, 0, 999, config.MinimumNews);
  }, Nothing);
}

void ShowMessage(TextScreen& screen, std::string_view message) {
  // The text window is widened first, so that the clearing covers the whole screen and not just a
  // smaller window still set.
  screen.SetWindow(1, 1, TextScreen::Columns, TextScreen::Rows);
  screen.SetAttribute(0x07);
  screen.ClearWindow();
  screen.SetShape(CursorShape::Normal);
  screen.WriteText("\r\n");
  screen.WriteText(message);
  screen.WriteText("\r\n");
}

namespace {

// Leave is the answer for No and for a Yes that was written, Stay for Esc; the other two tell
// which step of the write failed.
enum class SaveAnswer { Leave, Stay, NotCreated, WriteFailed };

// Writes the record only on Yes. After a failed write the function returns without erasing the
// bar, since RunSetup then clears the whole screen with ShowMessage; the other ways out erase it
// here.
SaveAnswer SavePrompt(Crt& crt, ConfigRecord& config, const SaveRecord& save) {
  Menu bar(crt);
  Level(bar, 23, 6, MenuOrientation::Horizontal, " Save ");
  bar.AddItem("Yes", 2, 1, CodeSaveYes, "Save Changes");
  bar.AddItem("No", 7, 1, CodeSaveNo, "No Save Changes");
  bar.CloseLevel();
  bar.ResetHighlights();
  const MenuChoice choice = bar.Choose();
  if (choice.Code == CodeSaveYes) {
    switch (save(config)) {
      case FileWrite::Written: break;
      case FileWrite::CannotCreate: return SaveAnswer::NotCreated;
      case FileWrite::Failed: return SaveAnswer::WriteFailed;
    }
  }
  bar.Erase();
  return choice.Key.Char == 27 ? SaveAnswer::Stay : SaveAnswer::Leave;
}

// A pick in a value list: the list closes, its parent shows the new value.
void SetValue(Menu& menu, int parentCode, const std::string& label, uint8_t& field, uint8_t value) {
  // The value list must be the innermost level at this point, and label must describe value,
  // because the menu is not built again from the record.
  menu.CloseInnermost();
  menu.Rename(parentCode, label);
  field = value;
}

}  // namespace

// One Menu serves the whole loop, so levels stay open between picks. Leaving with No does not
// restore config: it still holds the edits, only unwritten.
SetupEnd RunSetup(Crt& crt, ConfigRecord& config, const SaveRecord& save) {
  Menu menu(crt);
  BuildMenuTree(menu, config);
  for (;;) {
    const MenuChoice choice = menu.Choose();
    if (choice.Key.Char == 27) continue;  // Esc on the bar starts nothing
    const int code = choice.Code;

    if (code >= CodeBorderSample && code <= CodeBorderNone) {
      menu.CloseInnermost();
      // None is tested first because its code lies past the end of BorderSamples.
      config.BorderChar = code == CodeBorderNone ? ' ' : BorderSamples[code - CodeBorderSample];
    } else if (code >= CodeBirthdayUnderlineSample && code <= CodeBirthdayUnderlineSample + 4) {
      menu.CloseInnermost();
      const int i = code - CodeBirthdayUnderlineSample;
      config.BirthdayUnderlineChar = i == 4 ? ' ' : UnderlineSamples[i];
    } else if (code >= CodeQuoteUnderlineSample && code <= CodeQuoteUnderlineSample + 4) {
      menu.CloseInnermost();
      const int i = code - CodeQuoteUnderlineSample;
      config.QuoteUnderlineChar = i == 4 ? ' ' : UnderlineSamples[i];
    } else if (const ColorItem* item = FindColorItem(code)) {
      // PickColor can fill color even when the user cancels, so it is stored only on true. The
      // colour list is not closed, which leaves it ready for another pick.
      std::string color;
      if (PickColor(crt, 26, item->Row, 0x1F, 0x70, SingleFrame, color))
        (config.*(item->Field)).Assign(color);
    } else if (code >= CodeScopeDay && code <= CodeScopeYear) {
      const uint8_t scope = static_cast<uint8_t>(code - CodeScopeDay + 1);
      SetValue(menu, CodeBirthdaysOf, ScopeLabel(scope), config.BirthdaysScope, scope);
    } else if (code >= CodeQuotePause && code <= CodeNewsContinue) {
      const int which = (code - CodeQuotePause) / 2;
      const bool continuePrompt = (code - CodeQuotePause) % 2 == 1;
      // Continue for News also asks for the minimum number; the form opens while the value list is
      // still there, and SetValue closes the list afterwards.
      if (code == CodeNewsContinue) MinimumNewsForm(crt, config);
      SetValue(menu, CodeQuotePrompt + which, PromptLabel(which, continuePrompt),
               config.*(Prompts[which].Field), continuePrompt ? 1 : 0);
    } else if (code >= CodeToggleOn && code < CodeToggleOn + 12) {
      const int which = (code - CodeToggleOn) / 2;
      const bool on = (code - CodeToggleOn) % 2 == 0;
      SetValue(menu, CodeToggle + which, ToggleLabel(which, on), config.*(Switches[which].Field),
               on ? 1 : 0);
    } else {
      switch (code) {
        case CodeBbsInfo: BbsInfoForm(crt, config); break;
        case CodeDirectories: DirectoriesForm(crt, config); break;
        case CodeDaysOfWeek: DaysOfWeekForm(crt, config); break;
        case CodeMonthsOfYear: MonthsOfYearForm(crt, config); break;
        case CodeOthers: OthersForm(crt, config); break;
        case CodeQuitNo: menu.CloseInnermost(); break;
        case CodeQuitYes: {
          const SaveAnswer answer = SavePrompt(crt, config, save);
          switch (answer) {
            // Goes back to the loop with the Quit list still open, where No closes it.
            case SaveAnswer::Stay: break;
            case SaveAnswer::Leave: menu.Erase(); return SetupEnd::Left;
            case SaveAnswer::NotCreated:
            case SaveAnswer::WriteFailed:
              menu.Erase();
              ShowMessage(crt.Screen, FileNotSavedMessage);
              return answer == SaveAnswer::NotCreated ? SetupEnd::NotCreated : SetupEnd::WriteFailed;
          }
          break;
        }
        default: break;
      }
    }
  }
}
