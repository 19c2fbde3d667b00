/*
 * Carries a tool's run from its command line to its output files. A text input is read whole
 * within a limit, cut into lines, and each line is turned into CP437; each step that can refuse
 * its input gives a reason for the caller to print. Results go out together: the regular files
 * first, then standard output. Command-line parsing marks the arguments it takes, so a program
 * must ask for all its options before it asks for the operands, where an option left unmarked
 * counts as unknown.
 */
#include "tool_support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "atomic_file.h"
#include "cp437.h"
#include "data_file.h"
#include "hx_version.h"

namespace fs = std::filesystem;

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  while (!text.empty()) {
    char32_t character = 0;
    int length = DecodeUtf8(text, character);
    if (length == 0) length = static_cast<int>(text.size());  // cut off at the end
    const std::string_view unit = text.substr(0, static_cast<size_t>(length));
    // U+FFFD may be written in the text or stand for bytes that could not be decoded; the three
    // bytes of its own UTF-8 form tell the two apart.
    const bool replacement = character == 0xFFFD && unit == "\xEF\xBF\xBD";
    // A printable character as it is; a control (C0, DEL, C1) and bytes that
    // are not UTF-8 (a CP437 letter, say) in hexadecimal.
    const bool printable = (character >= 0x20 && character < 0x7F) ||
                           (character >= 0xA0 && (character != 0xFFFD || replacement));
    if (printable) {
      quoted += unit;
    } else {
      // The bytes are read as unsigned so that 0x82 prints as \x82; a negative char would be
      // widened to \xffffff82 and cut off by the buffer.
      for (unsigned char byte : unit) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        quoted += hex;
      }
    }
    text.remove_prefix(unit.size());
  }
  quoted += '"';
  return quoted;
}

// Matches exact spellings, so "Utf-8" is refused; encoding then keeps the value the caller gave
// it.
bool EncodingFromWord(std::string_view word, InputEncoding& encoding) {
  if (word == "utf-8" || word == "utf8" || word == "UTF-8") {
    encoding = InputEncoding::Utf8;
  } else if (word == "cp437" || word == "CP437") {
    encoding = InputEncoding::Cp437;
  } else {
    return false;
  }
  return true;
}

// Warnings alone, like an empty list, give false.
bool HasErrors(const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics)
    if (d.Error) return true;
  return false;
}

void ReportDiagnostics(std::string_view program, std::string_view fileName,
                       const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) {
    std::cerr << program << ": " << fileName;
    if (d.Line > 0) std::cerr << ':' << d.Line;
    std::cerr << ": " << (d.Error ? "" : "warning: ") << d.Message << '\n';
  }
}

namespace {

// Uses the largest unit that divides the size evenly, so the figure is exact: 2097152 gives "2
// MiB", 2048 gives "2 KiB", 1536 stays "1536 bytes".
std::string SizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// What in holds up to its end, a piece at a time and never more than the
// limit; unreadable is the reason when a read fails.
bool ReadLimited(std::istream& in, std::string& bytes, std::string& reason, const InputLimit& limit,
                 const char* unreadable) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    // The last piece is usually short, which sets the stream's fail state though its bytes are
    // good. So the loop goes by gcount, and ends at the next read, which gets nothing.
    in.read(buffer, sizeof buffer);
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    // Compared with the room left, which cannot wrap because bytes never grows past the limit.
    // With a limit of 100000, after a first piece of 65536 a second of 34464 still fits and one of
    // 34465 is refused.
    if (got > limit.Bytes - bytes.size()) {
      // Swapping with an empty string gives the memory back; clear() could keep it allocated.
      std::string().swap(bytes);
      reason = "larger than " + SizeText(limit.Bytes) + ", the most " + limit.Kind + " may be";
      return false;
    }
    bytes.append(buffer, got);
  }
  // Reaching the end sets eof and fail but not bad, so bad alone marks a read that broke off.
  if (in.bad()) {
    reason = unreadable;
    return false;
  }
  return true;
}

}  // namespace

bool ReadInputFile(const std::string& path, std::string& bytes, std::string& reason,
                   const InputLimit& limit) {
  if (path == "-") return ReadLimited(std::cin, bytes, reason, limit, "standard input cannot be read");
  std::error_code error;
  // On Linux a directory can be opened for reading and fails only at the read, so it is caught
  // here for a clear reason. A path that does not exist gives false and is reported by the open
  // below.
  if (fs::is_directory(path, error)) {
    reason = "is a directory, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno still belongs to the failed open here; a library call put in between could change it.
    reason = SystemReason(errno);
    return false;
  }
  return ReadLimited(in, bytes, reason, limit, "cannot be read");
}

std::vector<std::string> SplitLines(std::string_view text, InputEncoding encoding) {
  if (encoding == InputEncoding::Cp437) {
    size_t end = text.find('\x1a');
    if (end != std::string_view::npos) text = text.substr(0, end);
  } else if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  std::vector<std::string> lines;
  while (!text.empty()) {
    // "a\r\n\nb" gives "a", "" and "b". "a\n" gives one line, since nothing is left after its line
    // end, and an empty text gives none.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string CodePointName(char32_t character) {
  char name[16];
  // Four digits at least, more when needed: U+0041, U+1F600.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
  return name;
}

namespace {

// Calls each(bytes, character, column) for every character of UTF-8 text
// until it returns false; false at the first bytes that are not UTF-8, with
// their 1-based column. A U+FFFD written as such is a character like any other.
template <typename Each>
bool ForEachUtf8Character(std::string_view text, size_t& column, Each each) {
  column = 1;
  // i counts bytes and column counts characters: in "é!" the "!" is at byte 2 but column 2 counted
  // from 1. Both early returns skip the increment, so column stays on the character that stopped
  // the walk.
  for (size_t i = 0; i < text.size(); ++column) {
    const size_t start = i;
    char32_t character = 0;
    const int length = DecodeUtf8(text.substr(i), character);
    // A sequence cut off at the end has length 0; taking the rest as one unit gives the check
    // below its bytes.
    i += length > 0 ? static_cast<size_t>(length) : text.size() - i;
    const std::string_view bytes = text.substr(start, i - start);
    if (length == 0 || (character == 0xFFFD && bytes != "\xEF\xBF\xBD")) return false;
    // Stopping at the callback's wish still returns true, because no bad bytes were met; a caller
    // that stops early must remember that itself.
    if (!each(bytes, character)) return true;
  }
  return true;
}

std::string LacksCp437Form(std::string_view bytes, char32_t character) {
  std::string text = Quoted(bytes);
  text += " (";
  text += CodePointName(character);
  text += ") has no CP437 form";
  return text;
}

}  // namespace

bool LineToCp437(std::string_view line, InputEncoding encoding, std::string& cp437,
                 std::string& problem) {
  cp437.clear();
  if (encoding == InputEncoding::Cp437) {
    cp437.assign(line);
    return true;
  }
  size_t column = 1;
  // Tells a character without a CP437 form from bytes that are not UTF-8: the walk returns true
  // for the first, and problem is already set then and must not be overwritten.
  bool whole = true;
  const bool utf8 = ForEachUtf8Character(line, column, [&](std::string_view bytes, char32_t character) {
    uint8_t byte;
    if (!UnicodeToCp437(character, byte)) {
      problem = "column " + std::to_string(column) + ": " + LacksCp437Form(bytes, character);
      return whole = false;
    }
    cp437.push_back(static_cast<char>(byte));
    return true;
  });
  if (!utf8)
    problem = "column " + std::to_string(column) +
              ": bytes that are not UTF-8 (for a CP437 text, use --encoding cp437)";
  return utf8 && whole;
}

std::string TextToCp437(std::string_view text, InputEncoding encoding,
                        std::vector<std::string>& lacking) {
  std::string cp437;
  size_t column = 1;
  const bool utf8 = encoding == InputEncoding::Utf8 &&
                    ForEachUtf8Character(text, column, [&](std::string_view bytes, char32_t character) {
                      uint8_t byte;
                      if (!UnicodeToCp437(character, byte)) {
                        lacking.push_back(LacksCp437Form(bytes, character));
                        byte = '?';
                      }
                      cp437.push_back(static_cast<char>(byte));
                      return true;
                    });
  // One bad sequence anywhere gives the whole input back unconverted, not the part gathered so
  // far, so the result does not mix the two encodings.
  return utf8 ? cp437 : std::string(text);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Limited to ASCII whatever the locale, so CP437 letters and the bytes of UTF-8 sequences are
  // left alone.
  return upper;
}

std::string FileInDirectory(const std::string& directory, const std::string& name) {
  fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code error;
  // The exact spelling wins over one that differs in case. Only when it is absent are the entries
  // compared in capitals, and the first match in directory order is taken.
  if (fs::exists(dir / name, error)) return (dir / name).string();
  const std::string wanted = Upper(name);
  // A directory that cannot be opened gives an empty walk through the error argument, so the name
  // as given is returned and the caller's own open reports the trouble.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    if (Upper(entry.path().filename().string()) == wanted) return entry.path().string();
  }
  return (dir / name).string();
}

bool NamesStandardOutput(std::string_view path) { return path == "-" || path == "/dev/stdout"; }

namespace {

// Ended from outside while the new files are written: they go, the old ones
// stay, and the signal takes its ordinary course.
extern "C" void RemoveNewFilesAndEnd(int signal) {
  FileReplacement::RemoveUnfinished();
  // The default action must be back before the raise, or the signal would come to this handler
  // again. Ending by the signal itself lets the parent process see why the program ended.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

bool ReplaceFiles(const std::vector<FileImage>& files, std::string& reason) {
  // A write past the file-size limit must fail here, where the new files
  // are removed again, not end the program with them left behind.
  LetWritesFailPastTheSizeLimit();
  // Set before the first new file exists, so that a signal during the writing finds the handler in
  // place.
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) std::signal(signal, RemoveNewFilesAndEnd);
  // Looked at before anything is written: a FIFO in a file's place would
  // hold the program in its open until a reader came, and renaming over a
  // device or a FIFO would take its place.
  std::vector<WholeFile> onDisk;
  const FileImage* toStandardOutput = nullptr;
  for (const FileImage& file : files) {
    if (NamesStandardOutput(file.Path)) {
      toStandardOutput = &file;
      continue;
    }
    const std::string kind = NotARegularFile(file.Path);
    if (!kind.empty()) {
      reason = file.Path + " is " + kind + ", not a regular file; nothing written";
      // Every path is checked before the writing starts, so one unfit target leaves the others
      // untouched too.
      return false;
    }
    onDisk.push_back({file.Path, file.Bytes});
  }
  if (!onDisk.empty()) {
    std::string error;
    size_t replaced = 0;
    if (WriteWholeFiles(onDisk, &error, &replaced) != FileWrite::Written) {
      reason = error + (replaced == 0 ? "; nothing replaced"
                                      : " (" + std::to_string(replaced) + " of the files were already replaced)");
      return false;
    }
  }
  // Comes after the files on disk, so nothing is sent to standard output when writing them failed.
  if (toStandardOutput) {
    std::cout.write(toStandardOutput->Bytes.data(), static_cast<std::streamsize>(toStandardOutput->Bytes.size()));
    // Output may sit in the buffer until flushed; without this, a full disk or closed pipe could
    // go unnoticed in the check below.
    std::cout.flush();
    if (!std::cout) {
      reason = "cannot write to standard output";
      return false;
    }
  }
  return true;
}

CommandLine::CommandLine(int argc, char** argv) {
  if (argc > 0) program_ = fs::path(argv[0]).filename().string();
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  // taken_ runs parallel to args_: the same index in both means the same argument.
  taken_.assign(args_.size(), false);
}

// Walks on after a match so that a repeated flag is marked as well and not left for Operands to
// call unknown. An empty shortName means there is none, and must not match an empty argument.
bool CommandLine::Flag(std::string_view shortName, std::string_view longName) {
  bool found = false;
  for (size_t i = 0; i < args_.size() && args_[i] != "--"; ++i) {
    if (!taken_[i] && ((!shortName.empty() && args_[i] == shortName) || args_[i] == longName)) {
      taken_[i] = true;
      found = true;
    }
  }
  return found;
}

// When the option is repeated, the last one sets value. If it is absent, value keeps what the
// caller put there, such as a default.
bool CommandLine::Value(std::string_view shortName, std::string_view longName,
                        std::string& value) {
  bool found = false;
  for (size_t i = 0; i < args_.size() && args_[i] != "--"; ++i) {
    if (taken_[i]) continue;
    const std::string& arg = args_[i];
    // For "--user=bob", the name is 6 characters, so the value starts at 7. "--user=" gives an
    // empty value without counting as missing.
    if (arg.starts_with(std::string(longName) + "=")) {
      value = arg.substr(longName.size() + 1);
      taken_[i] = found = true;
    } else if ((!shortName.empty() && arg == shortName) || arg == longName) {
      taken_[i] = found = true;
      // Whatever follows is the value, even if it starts with "-"; only "--" or the end of the
      // line leaves the option without one.
      if (i + 1 < args_.size() && args_[i + 1] != "--") {
        value = args_[i + 1];
        // Marks the value as taken and steps over it, so it is neither read as an option here nor
        // counted as an operand later.
        taken_[++i] = true;
      } else {
        value.clear();
        missing_ = true;
        missingName_ = arg;
      }
    }
  }
  return found;
}

bool CommandLine::HelpAsked(std::string_view usage) {
  if (Flag("", "--version")) {
    // The program's name as its usage gives it: "Usage: HxQuotes ...".
    std::string_view name = usage.starts_with("Usage: ") ? usage.substr(7) : std::string_view(program_);
    // Cuts "HxQuotes [options]" to "HxQuotes"; a name with neither blank nor line end stays whole.
    name = name.substr(0, name.find_first_of(" \n"));
    std::cout << name << " " HX_VERSION "\n";
    return true;
  }
  if (!Flag("-h", "--help")) return false;
  std::cout << usage;
  return true;
}

std::optional<std::vector<std::string>> CommandLine::Operands(std::string_view program,
                                                              std::string_view usage, size_t least,
                                                              size_t most,
                                                              std::string_view noOperand) {
  std::string problem;
  std::vector<std::string> operands;
  bool operandsOnly = false;
  for (size_t i = 0; i < args_.size() && problem.empty(); ++i) {
    if (!operandsOnly && args_[i] == "--") {
      // The first "--" is dropped and ends the options; a later one is an operand. So a negative
      // number can be given as "-- -5", where a bare "-5" would be an unknown option.
      operandsOnly = true;
    } else if (!taken_[i] && !operandsOnly && args_[i].size() > 1 && args_[i][0] == '-') {
      // A single "-" is too short to get here and passes as an operand, since it names standard
      // input or output.
      problem = "unknown option " + Quoted(args_[i]);
    } else if (!taken_[i] || operandsOnly) {
      operands.push_back(args_[i]);
    }
  }
  // One problem is reported, the first found: unknown option, missing value, too few operands, too
  // many.
  if (problem.empty() && missing_) problem = missingName_ + " needs a value";
  // When least is above 0, noOperand must hold text, because an empty problem counts as success
  // below.
  if (problem.empty() && operands.size() < least) problem = std::string(noOperand);
  // With most at 1 and the operands "3 4", operands[1] is "4", the first one too many.
  if (problem.empty() && operands.size() > most) problem = "unexpected argument " + Quoted(operands[most]);
  if (problem.empty()) return operands;
  std::cerr << program << ": " << problem << '\n' << usage;
  return std::nullopt;
}
