// The drop files of today's BBS software (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF,
// by their public layouts) turned into the 2363-byte EXITINFO.BBS the door
// reads: the fields the source has at their offsets, every other byte zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exitinfo.h"
#include "tool_support.h"

enum class DropFileKind { Door32Sys, DoorSys, DorInfo };

// A source without the caller's screen length: the lines of an 80 x 25 terminal less one.
constexpr uint16_t DefaultScreenLength = 24;

// The kind a file's name says, whatever its letter case (DORINFO1.DEF to DORINFO9.DEF ...).
bool KindFromName(std::string_view fileName, DropFileKind& kind);
bool KindFromWord(std::string_view word, DropFileKind& kind);  // door32, doorsys, dorinfo
const char* KindName(DropFileKind kind);

struct DropFileOptions {
  uint16_t ScreenLength = DefaultScreenLength;
  // Utf8: a text field whose bytes are UTF-8 is converted to CP437 (today's
  // Linux BBS software writes UTF-8), any other is taken as the CP437 a DOS
  // BBS wrote. Cp437: every field as it is.
  InputEncoding Encoding = InputEncoding::Utf8;
  bool Arguments = false;  // the door's command line is wanted: its fields are required too
  bool Line = false;       // the caller's line is wanted (a DOOR32.SYS's handle)
  std::string FileName;    // as the BBS named the source: DORINFOn.DEF is node n
};

// What the door's wrapper starts it with: "Heraldix Port Baud RestTime Node",
// and from a DOOR32.SYS the descriptor of the caller's line.
struct DoorCommandLine {
  uint16_t Port = 0;     // 0 with Baud 0: a local call
  uint16_t Baud = 0;
  uint16_t Minutes = 0;  // 0 to 32767
  uint16_t Node = 0;
  int64_t Handle = -1;   // when Line was asked: a descriptor, 0 or more
};

struct Conversion {
  bool Ok = false;
  std::string Image;                 // ExitInfoSize bytes when Ok
  std::vector<std::string> Missing;  // what the source lacks, each left empty or defaulted
  std::vector<Diagnostic> Warnings;  // a field cut to its room, a character CP437 lacks
  DoorCommandLine Door;              // when Arguments or Line was asked
  Diagnostic Problem;                // when not Ok: the line and what is wrong with it
};

// lines: the source's lines, as the BBS wrote them.
Conversion ConvertDropFile(DropFileKind kind, const std::vector<std::string>& lines,
                           const DropFileOptions& options = {});
