// The drop files of today's BBS software (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF,
// by their public layouts) turned into the 2363-byte EXITINFO.BBS the door
// reads: the fields the source has at their offsets, every other byte zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool_support.h"

enum class DropFileKind { Door32Sys, DoorSys, DorInfo };

constexpr size_t ExitInfoSize = 2363;
// A source without the caller's screen length: the lines of an 80 x 25 terminal less one.
constexpr uint16_t DefaultScreenLength = 24;

// The kind a file's name says, whatever its letter case (DORINFO1.DEF to DORINFO9.DEF ...).
bool KindFromName(std::string_view fileName, DropFileKind& kind);
bool KindFromWord(std::string_view word, DropFileKind& kind);  // door32, doorsys, dorinfo
const char* KindName(DropFileKind kind);

struct Conversion {
  bool Ok = false;
  std::string Image;                 // ExitInfoSize bytes when Ok
  std::vector<std::string> Missing;  // what the source lacks, each left empty or defaulted
  Diagnostic Problem;                // when not Ok: the line and what is wrong with it
};

// lines: the source's lines (CP437 bytes as the BBS wrote them).
Conversion ConvertDropFile(DropFileKind kind, const std::vector<std::string>& lines,
                           uint16_t screenLength = DefaultScreenLength);
