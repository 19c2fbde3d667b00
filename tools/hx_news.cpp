// HxNews: makes the door's News.Txt from a news text in UTF-8, each item a
// line "{date} {title}" and its text. Any error leaves the old News.Txt as
// it was.
#include <filesystem>
#include <iostream>
#include <string>

#include "config.h"
#include "news_compiler.h"
#include "tool_support.h"

namespace {

constexpr const char* kUsage =
    "Usage: HxNews [-e utf-8|cp437] [-d DIRECTORY | -o FILE] FILE\n"
    "Makes News.Txt in the Heraldix directory from FILE, a news text: each item\n"
    "a line {date} {title} (or the title alone on the line below), then its\n"
    "text, colour codes such as ^Y and ^- as they stand.\n"
    "  -e, --encoding ENC   FILE is utf-8 (the default) or cp437\n"
    "  -d, --directory DIR  write into DIR instead of $HERALDIX\n"
    "  -o, --output FILE    write FILE instead of News.Txt (- for standard output)\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n";

constexpr InputLimit kInputLimit = {8 << 20, "a news text"};

int Fail(const std::string& message, int code = 1) {
  std::cerr << "HxNews: " << message << '\n';
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine args(argc, argv);
  if (args.HelpAsked(kUsage)) return 0;
  NewsOptions options;
  std::string encoding, directory, output;
  const bool encodingGiven = args.Value("-e", "--encoding", encoding);
  const bool directoryGiven = args.Value("-d", "--directory", directory);
  const bool outputGiven = args.Value("-o", "--output", output);
  const auto operands = args.Operands("HxNews", kUsage, 1, 1, "no news text named");
  if (!operands) return UsageExitCode;
  if (directoryGiven && outputGiven) {
    std::cerr << "HxNews: -d and -o name two places; give one\n" << kUsage;
    return UsageExitCode;
  }
  if (encodingGiven && !EncodingFromWord(encoding, options.Encoding))
    return Fail("unknown encoding \"" + encoding + "\" (utf-8 or cp437)");
  const std::string& inputName = operands->front();
  if (!outputGiven) {
    if (!directoryGiven) {
      directory = HeraldixDirectoryFromEnvironment();
      if (directory.empty())
        return Fail("Heraldix environment variable not found... (or name the directory with -d)");
    }
    output = FileInDirectory(directory, "News.Txt");
  }

  // News.Txt is found in any letter case, so a news text kept beside it as
  // news.txt would be taken for it.
  std::error_code error;
  if (!NamesStandardOutput(output) && std::filesystem::equivalent(inputName, output, error))
    return Fail(output + " is " + inputName + " itself (News.Txt is found in any letter case); keep the news "
                "text under another name, or name the output with -o");

  std::string bytes, reason;
  if (!ReadInputFile(inputName, bytes, reason, kInputLimit)) return Fail(inputName + ": " + reason);
  const CompiledNews news = CompileNews(SplitLines(bytes, options.Encoding), options);
  ReportDiagnostics("HxNews", inputName, news.Diagnostics);
  if (HasErrors(news.Diagnostics))
    return Fail(NamesStandardOutput(output) ? "nothing written" : "nothing written; " + output + " is as it was");
  if (!ReplaceFiles({{output, news.Image}}, reason)) return Fail(reason);
  // On the standard output the news is all there is.
  if (!NamesStandardOutput(output))
    std::cout << "HxNews: " << news.Items << (news.Items == 1 ? " item" : " items") << " written to " << output
              << '\n';
  return 0;
}
