// HxDropFile: turns the drop file that the BBS wrote (DOOR32.SYS, DOOR.SYS or
// DORINFO1.DEF) into the EXITINFO.BBS the door reads. Silent when all is
// well: in a wrapper script its standard output may be the caller's line.
#include <filesystem>
#include <iostream>
#include <string>

#include "drop_file.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: HxDropFile [-v] [-k door32|doorsys|dorinfo] [-o FILE] [--lines N] SOURCE\n"
    "Writes EXITINFO.BBS in the current directory from SOURCE, a DOOR32.SYS,\n"
    "DOOR.SYS or DORINFO1.DEF (any letter case), or a directory holding one.\n"
    "  -o, --output FILE  write FILE instead of ./EXITINFO.BBS\n"
    "  -k, --kind KIND    the layout of SOURCE when its name does not say it\n"
    "      --lines N      the caller's screen length when SOURCE has none (default 24)\n"
    "  -v, --verbose      name the fields SOURCE lacks (on standard error)\n"
    "  -h, --help         show this text\n";

int Fail(const std::string& message) {
  std::cerr << "HxDropFile: " << message << '\n';
  return 1;
}

// The source file: as written, else its name matched in any letter case; a
// directory is searched for the three kinds in turn.
bool FindSource(const std::string& given, std::string& path) {
  std::error_code error;
  if (fs::is_directory(given, error)) {
    for (const char* name : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"}) {
      path = FileInDirectory(given, name);
      if (fs::exists(path, error)) return true;
    }
    return false;
  }
  fs::path p(given);
  path = FileInDirectory(p.has_parent_path() ? p.parent_path().string() : ".", p.filename().string());
  return fs::exists(path, error);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(kUsage)) return 0;
  std::string output, kindText, linesText;
  const bool outputGiven = args.Value("-o", "--output", output);
  const bool kindGiven = args.Value("-k", "--kind", kindText);
  const bool linesGiven = args.Value("", "--lines", linesText);
  const bool verbose = args.Flag("-v", "--verbose");
  const auto operands = args.Operands("HxDropFile", kUsage, 1, 1, "no drop file named");
  if (!operands) return UsageExitCode;
  const std::vector<std::string>& rest = *operands;
  uint16_t screenLength = DefaultScreenLength;
  if (linesGiven) {
    if (linesText.empty() || linesText.size() > 3 ||
        linesText.find_first_not_of("0123456789") != std::string::npos || std::stoi(linesText) < 13)
      return Fail("--lines needs a screen length of 13 or more");
    screenLength = static_cast<uint16_t>(std::stoi(linesText));
  }

  std::string source;
  if (!FindSource(rest[0], source))
    return Fail(fs::is_directory(rest[0]) ? rest[0] + ": no DOOR32.SYS, DOOR.SYS or DORINFO1.DEF in it"
                                          : rest[0] + ": no such file");
  DropFileKind kind;
  if (kindGiven) {
    if (!KindFromWord(kindText, kind)) return Fail("unknown kind \"" + kindText + "\" (door32, doorsys or dorinfo)");
  } else if (!KindFromName(fs::path(source).filename().string(), kind)) {
    return Fail(source + ": the name says no kind of drop file; name it with --kind");
  }
  std::string bytes, reason;
  if (!ReadInputFile(source, bytes, reason)) return Fail(source + ": " + reason);
  Conversion conversion = ConvertDropFile(kind, SplitLines(bytes, InputEncoding::Cp437), screenLength);
  if (!conversion.Ok) {
    ReportDiagnostics("HxDropFile", source, {conversion.Problem});
    return Fail(source + " refused; no EXITINFO.BBS written");
  }
  if (verbose)
    for (const std::string& what : conversion.Missing)
      std::cerr << "HxDropFile: " << KindName(kind) << " has no " << what
                << (what.find("(set to") == std::string::npos ? ": left empty" : "") << '\n';
  if (!outputGiven) output = FileInDirectory(".", "EXITINFO.BBS");
  if (!ReplaceFiles({{output, conversion.Image}}, reason)) return Fail(reason);
  if (verbose) std::cerr << "HxDropFile: " << output << " written from " << source << '\n';
  return 0;
}
