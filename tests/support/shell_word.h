// A path or any text as one word of a /bin/sh command line, for the tests
// that build commands (a tmux pane's, sh -c's): a checkout may lie under a
// directory whose name holds a space or a quote. Header-only.
#pragma once

#include <string>
#include <string_view>

// text in single quotes, each single quote of its own closed, escaped and
// reopened. A word inside a command that is itself quoted (sh -c '...')
// is quoted again with the command: ShellWord("exec " + ShellWord(path)).
inline std::string ShellWord(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}
