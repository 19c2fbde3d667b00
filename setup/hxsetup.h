// HxSetup: the menu tree over the configuration record, the six entry forms,
// the colour items and the save prompt on leaving.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "config.h"
#include "crt.h"
#include "menu.h"

// The numeric codes of the menu items.
enum ItemCode : int {
  CodeBbsInfo = 1, CodeSetUp, CodeQuit,
  CodeDefaults = 10, CodeDirectories, CodeLanguage, CodeSettings,
  CodeBorder = 20, CodeColors, CodeUnderlines,
  CodeBorderSample = 30,                      // 30..35 the six samples, 36 None
  CodeBorderNone = 36,
  CodeColorsGlobal = 40, CodeColorsQuote, CodeColorsBirthday, CodeColorsNews,
  CodeBoldChar = 50, CodeBorderChar, CodeDayMonthYear, CodeNormalChar, CodePauseContinueColor,
  CodeWeekDay,
  CodeQuoteAuthor = 60, CodeQuoteText, CodeQuoteTitle, CodeQuoteUnderlineColor,
  CodeBirthdayDate = 70, CodeBirthdayName, CodeBirthdayTitle, CodeBirthdayUnderlineColor,
  CodeNewsDate = 80, CodeNewsTitle,
  CodeBirthdayUnderline = 90, CodeQuoteUnderline,
  CodeBirthdayUnderlineSample = 100,          // 100..103 the samples, 104 None
  CodeQuoteUnderlineSample = 110,             // 110..113 the samples, 114 None
  CodeDaysOfWeek = 120, CodeMonthsOfYear, CodeOthers,
  CodeBirthdaysOf = 130, CodePauseContinue, CodeToggles,
  CodeScopeDay = 140, CodeScopeMonth, CodeScopeYear,
  CodeQuotePrompt = 150, CodeBirthdayPrompt, CodeNewsPrompt,
  CodeQuotePause = 160, CodeQuoteContinue, CodeBirthdayPause, CodeBirthdayContinue,
  CodeNewsPause, CodeNewsContinue,
  CodeToggle = 170,                           // 170..175 the six switches
  CodeToggleOn = 180,                         // 180 + 2 * switch: On, + 1: Off
  CodeQuitNo = 200, CodeQuitYes,
  CodeSaveYes = 210, CodeSaveNo,
};

// The labels that show a setting's value; each set has one width.
std::string ScopeLabel(uint8_t scope);
std::string PromptLabel(int which, bool continuePrompt);  // 0 quote, 1 birthday, 2 news
std::string ToggleLabel(int which, bool on);              // 0..5 in the Toggles order

void BuildMenuTree(Menu& menu, const ConfigRecord& config);

// The six forms.
void BbsInfoForm(Crt& crt, ConfigRecord& config);
void DirectoriesForm(Crt& crt, ConfigRecord& config);
void DaysOfWeekForm(Crt& crt, ConfigRecord& config);
void MonthsOfYearForm(Crt& crt, ConfigRecord& config);
void OthersForm(Crt& crt, ConfigRecord& config);
void MinimumNewsForm(Crt& crt, ConfigRecord& config);

// Ends a directory with its separator unless it has one or is 45 long.
void EndDirectory(Str<255>& directory);

// Clears the screen to light grey on black, writes an empty line and the
// message on the line after it.
void ShowMessage(TextScreen& screen, std::string_view message);

inline constexpr const char* FileNotSavedMessage = "Error: File not saved!!!";

enum class SetupEnd {
  Left,         // the sysop left through the save prompt
  NotCreated,   // the file could not be created: the message is on the screen
  WriteFailed,  // writing failed part-way: the message is on the screen
};

using SaveRecord = std::function<FileWrite(const ConfigRecord&)>;

// The menu loop from the first choice to the end of the save prompt.
SetupEnd RunSetup(Crt& crt, ConfigRecord& config, const SaveRecord& save);
