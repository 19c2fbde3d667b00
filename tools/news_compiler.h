// News.Txt made from a news text that the sysop writes by hand, with every
// fault the door would meet at a caller's screen found first.
//
// The news text keeps News.Txt's own form, line by line:
//
//   {21 Dec 2026} {Welcome to the board}
//   ^YHello^- and welcome! Mail goes out every night at two.
//   {22 Dec 2026}
//   {New file area}
//   The ^Cfile area^- holds the night-shift utilities.
//
// - A line whose first character is "{" starts an item: its date between
//   braces, then its title between braces, on that line with blanks between
//   (nothing but blanks after the title), or alone on the line below.
// - Every other line up to the next item is the item's text, sent to the
//   caller as it stands: the colour codes (^Y, ^G, ^C, ^R, ^M, ^W, ^B, ^-
//   normal, ^+ bold, ^* blinking), ^^ for a caret, ^{ for a brace, escape
//   sequences for ANSI callers. Blank lines are kept.
// - Blank lines before the first item are left out; the door shows nothing
//   of a file that does not start with an item.
//
// News.Txt holds the same lines in code page 437, each ending in CR LF.
// Errors, each with its line: a character code page 437 lacks (or has only
// as a control byte, which a terminal acts on instead of showing), a heading
// wider than the door's 80 columns, a "{" in an item's text where the door
// would start a new item, an escape sequence without its "m" on the line
// (the door leaves out all up to the next "m" for a plain caller), an item
// without a title, text before the first item.
#pragma once

#include <string>
#include <vector>

#include "tool_support.h"

struct NewsOptions {
  InputEncoding Encoding = InputEncoding::Utf8;
};

struct CompiledNews {
  std::string Image;  // News.Txt's bytes
  size_t Items = 0;
  std::vector<Diagnostic> Diagnostics;
};

CompiledNews CompileNews(const std::vector<std::string>& lines, const NewsOptions& options);
