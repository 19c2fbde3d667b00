// The sysop's shell: the caller waits at "Begin Shell to DOS..." while the
// sysop works in the command interpreter on the local terminal (or on the
// terminal of the watcher that asked for it); the door's
// handlers are out meanwhile, so no hot key works and no minute is counted.
#include "command_interpreter.h"
#include "console.h"
#include "door.h"
#include "event_pump.h"
#include "text_screen.h"
#include "watch_server.h"

void DosShell() {
  TextScreen& screen = *Machine.Screen;
  Console& console = *Machine.LocalConsole;

  screen.SetAttribute(0x07);
  Door.InShell = true;
  Door.ScreenDisturbed = true;
  ClearScreen();
  ClearStatusRows();
  PutString("\x1b[0;1;37mBegin Shell to DOS...");
  NewLine();
  // The caller sees the text before the door stops serving the line.
  Machine.Pump->DrainLine();

  // From here to HookKeyboard the main flow runs no pump pass, so neither
  // handler can run: the previous handlers are back in all but the flags.
  const TextScreen::Cells savedCells = screen.AllCells();
  const TextScreen::State savedState = screen.SaveState();

  // The shell runs on the terminal where Alt-J was typed: a watcher's, while
  // that watcher is still there, else the console's.
  bool started = false;
  const int watcher = Machine.ShellWatcher;
  if (watcher != 0 && Machine.Watchers != nullptr && Machine.Watchers->Attached(watcher)) {
    started = Machine.Pump->WatcherShell(watcher);
  } else if (!console.Headless()) {
    console.Suspend();
    started = RunCommandInterpreter(CommandInterpreterPath(), console.TerminalDescriptor());
  }
  screen.RestoreCells(savedCells);
  screen.RestoreState(savedState);
  console.Resume(screen);

  // The flags are still set: the page on view is redrawn and the minutes
  // count again from now.
  HookKeyboard();
  HookTimer();

  if (!started) {
    PutString("\x1b[0;1;37mError: Could not execute COMMAND.COM...");
  } else {
    PutString("\x1b[0;1;37mReturning... ");
  }
  Door.ShellRequested = false;
  Door.InShell = false;
  NewLine();
  NewLine();
  PutString("Press [\x1b[0;1;32mEnter\x1b[37m] to continue...");
}
