// HxQuotes: compiles a quote collection in the fortune format into the
// door's TEXT.DAT and LINE.DAT. Any error leaves the old files as they were.
#include <iostream>
#include <string>

#include "config.h"
#include "quote_compiler.h"
#include "tool_support.h"

namespace {

constexpr const char* kUsage =
    "Usage: HxQuotes [-e utf-8|cp437] [--cut] [-d DIRECTORY] FILE\n"
    "Compiles the quotes of FILE (fortune format: quotes separated by lines\n"
    "holding only %, a last line starting with -- is the author) into\n"
    "TEXT.DAT and LINE.DAT in the Heraldix directory.\n"
    "  -e, --encoding ENC   FILE is utf-8 (the default) or cp437\n"
    "      --cut            cut lines longer than 80 characters, with a warning\n"
    "  -d, --directory DIR  write into DIR instead of $HERALDIX\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n";

constexpr InputLimit kInputLimit = {8 << 20, "a quote collection"};

// The result is main's exit code, so each refusal is a single return statement.
int Fail(const std::string& message) {
  std::cerr << "HxQuotes: " << message << '\n';
  return 1;
}

}  // namespace

// Compiles the whole collection and builds both files in memory before either is replaced; a
// return before ReplaceFiles leaves the old pair together.
int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(kUsage)) return 0;
  QuoteOptions options;
  std::string encoding, directory;
  const bool encodingGiven = args.Value("-e", "--encoding", encoding);
  options.CutLongLines = args.Flag("", "--cut");
  const bool directoryGiven = args.Value("-d", "--directory", directory);
  const auto operands = args.Operands("HxQuotes", kUsage, 1, 1, "no quote file named");
  if (!operands) return UsageExitCode;
  if (encodingGiven && !EncodingFromWord(encoding, options.Encoding))
    return Fail("unknown encoding \"" + encoding + "\" (utf-8 or cp437)");
  const std::string& inputName = operands->front();
  // An explicit -d wins, and the environment is then not read.
  if (!directoryGiven) {
    directory = HeraldixDirectoryFromEnvironment();
    if (directory.empty())
      return Fail("Heraldix environment variable not found... (or name the directory with -d)");
  }

  std::string bytes, reason;
  if (!ReadInputFile(inputName, bytes, reason, kInputLimit)) return Fail(inputName + ": " + reason);
  // Splitting and compiling must use the same encoding, so both take it from options.
  CompiledQuotes compiled = CompileQuotes(SplitLines(bytes, options.Encoding), options);
  ReportDiagnostics("HxQuotes", inputName, compiled.Diagnostics);
  // Comes after the report, so that the reasons are seen. Warnings alone do not stop the run; a
  // single error keeps both files from being written.
  if (HasErrors(compiled.Diagnostics))
    return Fail("nothing written; TEXT.DAT and LINE.DAT are as they were");

  // Despite the similar names, text collects the quote records for TEXT.DAT and lines the line
  // records for LINE.DAT. Both keep the compiler's order, with nothing between records.
  std::string text, lines;
  for (const QuoteRecord& quote : compiled.Quotes) text += RecordBytes(quote);
  for (const QuoteLineRecord& line : compiled.Lines) lines += RecordBytes(line);
  // Both paths go into one ReplaceFiles call, LINE.DAT first; the two files belong to one
  // compilation and must not be replaced separately.
  const std::string textPath = FileInDirectory(directory, "TEXT.DAT");
  const std::string linePath = FileInDirectory(directory, "LINE.DAT");
  // The two renames follow each other at once: a door starting between them
  // shows at worst one quote with the wrong lines, which the door survives.
  if (!ReplaceFiles({{linePath, lines}, {textPath, text}}, reason)) return Fail(reason);
  // Adds "s" for any number but 1: "0 quotes", "1 quote", "2 lines". It suits only nouns with that
  // plural.
  const auto count = [](size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  std::cout << "HxQuotes: " << count(compiled.Quotes.size(), "quote") << ", "
            << count(compiled.Lines.size(), "line") << " written to " << textPath << " and " << linePath << '\n';
  return 0;
}
