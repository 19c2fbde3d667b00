// HxDropFile: turns the drop file that the BBS wrote (DOOR32.SYS, DOOR.SYS or
// DORINFOn.DEF) into the EXITINFO.BBS the door reads, and gives the wrapper
// the door's command line, so that no wrapper reads a drop file itself.
// Silent when all is well and nothing is asked: in a wrapper script its
// standard output may be the caller's line.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "drop_file.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

// The defaults named in this text are set in drop_file.h: 24 is DefaultScreenLength, and utf-8 is
// the initial value of DropFileOptions::Encoding. Change them together.
constexpr const char* kUsage =
    "Usage: HxDropFile [-a] [--line] [-v] [-e utf-8|cp437] [-k door32|doorsys|dorinfo]\n"
    "                  [-o FILE] [--lines N] SOURCE\n"
    "Writes EXITINFO.BBS in the current directory from SOURCE, a DOOR32.SYS,\n"
    "DOOR.SYS or DORINFOn.DEF (any letter case), or a directory holding one.\n"
    "  -a, --arguments    then print the door's arguments: Port Baud RestTime Node\n"
    "      --line         then print HX_LINE for the caller's socket of a DOOR32.SYS\n"
    "                     (before the arguments, on the same line, when both are asked)\n"
    "  -o, --output FILE  write FILE instead of ./EXITINFO.BBS\n"
    "  -e, --encoding ENC the names are utf-8 (the default; bytes that are not UTF-8\n"
    "                     are taken as CP437) or cp437 (taken as they are)\n"
    "  -k, --kind KIND    the layout of SOURCE when its name does not say it\n"
    "      --lines N      the caller's screen length when SOURCE has none (default 24)\n"
    "  -v, --verbose      name the fields SOURCE lacks (on standard error)\n"
    "  -h, --help         show this text\n"
    "      --version      show the version\n";

constexpr InputLimit kInputLimit = {16 << 10, "a drop file"};

// Writes to standard error, since a wrapper may be reading the door's arguments from standard
// output.
int Fail(const std::string& message) {
  std::cerr << "HxDropFile: " << message << '\n';
  return 1;
}

// The source file: as written, else its name matched in any letter case. A
// directory is searched for DOOR32.SYS, then DOOR.SYS, then a DORINFOn.DEF;
// two of those (nodes sharing a directory) are for the sysop to choose
// between. False with the reason.
bool FindSource(const std::string& given, std::string& path, std::string& reason) {
  // With an error_code the file system queries report failure instead of throwing; a path that
  // cannot be examined then counts as no directory or as not there.
  std::error_code error;
  if (!fs::is_directory(given, error)) {
    fs::path p(given);
    // Only the last part of the name is looked up; the directory part is used as written.
    // "bbs/node1/door.sys" is split into "bbs/node1" and "door.sys", and a bare "door.sys" is
    // sought in ".".
    path = FileInDirectory(p.has_parent_path() ? p.parent_path().string() : ".", p.filename().string());
    // Set before the outcome is known; main reads reason only when the result is false.
    reason = given + ": no such file";
    return fs::exists(path, error);
  }
  // The order is the precedence: where DOOR32.SYS exists, neither a DOOR.SYS nor a DORINFOn.DEF
  // beside it is considered.
  for (const char* name : {"DOOR32.SYS", "DOOR.SYS"}) {
    path = FileInDirectory(given, name);
    if (fs::exists(path, error)) return true;
  }
  std::vector<std::string> dorInfos;
  DropFileKind kind;
  // A directory that cannot be opened yields no entries here and ends in the "no DOOR32.SYS,
  // DOOR.SYS or DORINFOn.DEF" message.
  for (const fs::directory_entry& entry : fs::directory_iterator(given, error))
    if (KindFromName(entry.path().filename().string(), kind) && kind == DropFileKind::DorInfo)
      dorInfos.push_back(entry.path().string());
  // Directory entries come in no fixed order; sorting makes the list in the message the same on
  // each run.
  std::sort(dorInfos.begin(), dorInfos.end());
  if (dorInfos.size() == 1) {
    path = dorInfos.front();
    return true;
  }
  reason = given + (dorInfos.empty() ? ": no DOOR32.SYS, DOOR.SYS or DORINFOn.DEF in it"
                                     : ": more than one DORINFOn.DEF in it; name the node's");
  // Two files give " (DORINFO1.DEF, DORINFO2.DEF)"; with none the loop adds nothing.
  for (size_t i = 0; i < dorInfos.size(); ++i)
    reason += (i == 0 ? " (" : ", ") + fs::path(dorInfos[i]).filename().string() +
              (i + 1 == dorInfos.size() ? ")" : "");
  return false;
}

}  // namespace

// Everything that can be refused is checked before ReplaceFiles, and the arguments are printed
// only after it succeeds, so a wrapper that receives them has its EXITINFO.BBS already.
int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(kUsage)) return 0;
  std::string output, kindText, linesText, encodingText;
  const bool outputGiven = args.Value("-o", "--output", output);
  const bool kindGiven = args.Value("-k", "--kind", kindText);
  const bool linesGiven = args.Value("", "--lines", linesText);
  const bool encodingGiven = args.Value("-e", "--encoding", encodingText);
  const bool verbose = args.Flag("-v", "--verbose");
  DropFileOptions options;
  options.Arguments = args.Flag("-a", "--arguments");
  options.Line = args.Flag("", "--line");
  const auto operands = args.Operands("HxDropFile", kUsage, 1, 1, "no drop file named");
  if (!operands) return UsageExitCode;
  const std::vector<std::string>& rest = *operands;
  if (linesGiven) {
    // Accepts 13 to 999. The order of the tests matters: std::stoi runs only on one to three
    // digits, so it cannot throw, and the result fits the uint16_t below.
    if (linesText.empty() || linesText.size() > 3 ||
        linesText.find_first_not_of("0123456789") != std::string::npos || std::stoi(linesText) < 13)
      return Fail("--lines needs a screen length of 13 or more");
    options.ScreenLength = static_cast<uint16_t>(std::stoi(linesText));
  }
  if (encodingGiven && !EncodingFromWord(encodingText, options.Encoding))
    return Fail("unknown encoding \"" + encodingText + "\" (utf-8 or cp437)");

  std::string source, reason;
  if (!FindSource(rest[0], source, reason)) return Fail(reason);
  // Taken from the file found, not from the operand, which may be a directory: the digit of a
  // DORINFOn.DEF gives the node.
  options.FileName = fs::path(source).filename().string();
  DropFileKind kind;
  if (kindGiven) {
    if (!KindFromWord(kindText, kind)) return Fail("unknown kind \"" + kindText + "\" (door32, doorsys or dorinfo)");
  } else if (!KindFromName(fs::path(source).filename().string(), kind)) {
    return Fail(source + ": the name says no kind of drop file; name it with --kind");
  }
  if (options.Line && kind != DropFileKind::Door32Sys)
    return Fail(std::string("--line: a ") + KindName(kind) +
                " names no caller line; the wrapper sets HX_LINE for the way its BBS passes the caller");
  std::string bytes;
  if (!ReadInputFile(source, bytes, reason, kInputLimit)) return Fail(source + ": " + reason);
  // Split as CP437 whatever -e says; the chosen encoding travels in options, because it is decided
  // for each text field and not for the whole file.
  Conversion conversion = ConvertDropFile(kind, SplitLines(bytes, InputEncoding::Cp437), options);
  // Image and Door count only when Ok is true, so this return comes before either is used.
  if (!conversion.Ok) {
    ReportDiagnostics("HxDropFile", source, {conversion.Problem});
    return Fail(source + " refused; no EXITINFO.BBS written");
  }
  ReportDiagnostics("HxDropFile", source, conversion.Warnings);
  if (verbose)
    for (const std::string& what : conversion.Missing)
      std::cerr << "HxDropFile: " << options.FileName << " has no " << what
                << (what.find("(set to") == std::string::npos ? ": left empty" : "") << '\n';
  // The default is the current directory, not the one where the source was found.
  if (!outputGiven) output = FileInDirectory(".", "EXITINFO.BBS");
  if (!ReplaceFiles({{output, conversion.Image}}, reason)) return Fail(reason);
  if (verbose) std::cerr << "HxDropFile: " << output << " written from " << source << '\n';
  // Numbers only, checked above: a wrapper may split this line into words.
  const DoorCommandLine& door = conversion.Door;
  // With Handle 5, Port 1, Baud 9600, Minutes 45 and Node 2, both options together print "fd:5 1
  // 9600 45 2"; --line alone prints "fd:5".
  if (options.Line) std::cout << "fd:" << door.Handle << (options.Arguments ? " " : "\n");
  if (options.Arguments)
    std::cout << door.Port << ' ' << door.Baud << ' ' << door.Minutes << ' ' << door.Node << '\n';
  // Output is buffered, so a failed write may show only at the flush; testing the stream earlier
  // could miss it. EXITINFO.BBS is already written when this fails.
  std::cout.flush();
  return std::cout ? 0 : Fail("cannot write to standard output");
}
