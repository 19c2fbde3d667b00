// What the sysop's tools share: reading a text input, turning its lines into
// CP437, finding the system's directory and its files, reporting problems by
// line, and replacing data files so that a failed run leaves the old ones whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class InputEncoding { Utf8, Cp437 };

// The word of an --encoding option: utf-8 (utf8, UTF-8) or cp437 (CP437).
bool EncodingFromWord(std::string_view word, InputEncoding& encoding);

// One problem of an input, at a line counted from 1 (0: the file as a whole).
struct Diagnostic {
  size_t Line = 0;
  bool Error = true;
  std::string Message;
};

// The text between double quotes, for messages that quote a file's bytes:
// printable characters as they are, control bytes and bytes that are not
// UTF-8 as \xNN, so nothing of the input acts on the sysop's terminal.
std::string Quoted(std::string_view text);

bool HasErrors(const std::vector<Diagnostic>& diagnostics);

// "U+00E9": a character named by its code point.
std::string CodePointName(char32_t character);

// Prints "Program: File:Line: message" (with "warning: " for a warning) to
// standard error, one line each.
void ReportDiagnostics(std::string_view program, std::string_view fileName,
                       const std::vector<Diagnostic>& diagnostics);

// The most a tool reads of an input of a kind, so an endless one (/dev/zero,
// `yes |`) ends with a word instead of taking all memory.
struct InputLimit {
  size_t Bytes;
  const char* Kind;  // "a quote collection", for the message
};

// The whole file ("-" is standard input), at most limit.Bytes of it; false
// with a reason when it cannot be read or is larger (then nothing of it is kept).
bool ReadInputFile(const std::string& path, std::string& bytes, std::string& reason,
                   const InputLimit& limit);

// The lines of a text: LF or CR LF line ends; a last line without its line
// end still counts. For CP437 input a byte 26 ends the text, as on DOS; for
// UTF-8 input a leading byte order mark is dropped.
std::vector<std::string> SplitLines(std::string_view text, InputEncoding encoding);

// One line as CP437 bytes. UTF-8 input: false, with the problem and the
// 1-based character column, for a character CP437 lacks or bytes that are not
// UTF-8. CP437 input is taken as it is.
bool LineToCp437(std::string_view line, InputEncoding encoding, std::string& cp437,
                 std::string& problem);

// Text for a record, where a character cannot be refused (a caller's name):
// UTF-8 input whose bytes are UTF-8 becomes CP437, each character CP437
// lacks written as "?" and named in lacking ("\"ł\" (U+0142) has no CP437
// form"); other bytes, and CP437 input, are taken as they are.
std::string TextToCp437(std::string_view text, InputEncoding encoding,
                        std::vector<std::string>& lacking);


// The text with a to z as A to Z, every other byte as it is.
std::string Upper(std::string_view text);

// The file of that name in the directory: the existing one whatever its
// letter case (DOS systems store TEXT.DAT and Text.Dat alike), else the name as given.
std::string FileInDirectory(const std::string& directory, const std::string& name);

struct FileImage {
  std::string Path;
  std::string Bytes;
};

// An output named "-" or "/dev/stdout": the standard output, written to as it is.
bool NamesStandardOutput(std::string_view path);

// Writes every file whole under a new name beside its target, then renames
// them over their targets one right after the other (a link is followed;
// the old files keep their permissions), so that no end of the run by a
// signal it can catch leaves some of them new and some old (WriteWholeFiles).
// An output that is not a
// regular file (a FIFO, a device, a directory) is refused before anything
// is written, except the standard output named as such. False with a
// reason otherwise, every old file as it was.
bool ReplaceFiles(const std::vector<FileImage>& files, std::string& reason);

// The bytes of a record whose every member is a byte array (its file image).
template <typename Record>
std::string_view RecordBytes(const Record& record) {
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

// A command line that is not the program's: the exit code of every tool and
// companion, as with the usual Linux commands.
constexpr int UsageExitCode = 2;

// "--name=value" or "--name value" / "-n value" style option parsing for the
// tools' small command lines.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  // True when argument i is one of the names; a value option takes the text
  // after "=" or the next argument (value empty and Missing set when there is none).
  bool Flag(std::string_view shortName, std::string_view longName);
  bool Value(std::string_view shortName, std::string_view longName, std::string& value);
  bool Missing() const { return missing_; }
  std::string MissingName() const { return missingName_; }

  // -h or --help anywhere before "--": the usage on standard output, and
  // true (the program then ends with 0), whatever else the line holds.
  // --version likewise: one line, the program's name (as the usage's
  // "Usage: NAME" gives it) and the project's version.
  bool HelpAsked(std::string_view usage);
  // Once every option was taken: the operands, when the command line is
  // whole (no unknown option, every value given, from least to most
  // operands). Otherwise nothing, after the problem and the usage went to
  // standard error; the program then ends with UsageExitCode. noOperand
  // names what is missing when there is none ("no drop file named").
  std::optional<std::vector<std::string>> Operands(std::string_view program, std::string_view usage,
                                                   size_t least, size_t most,
                                                   std::string_view noOperand);

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::vector<bool> taken_;
  bool missing_ = false;
  std::string missingName_;
};
