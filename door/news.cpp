// The news: News.Txt's items, each with its centred heading, its body with
// the colour codes and page breaks, and its end-of-item prompt.
#include "bulletins.h"

NewsFile::NewsFile(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find(char(NewsEndMark)))) {}

void ReadNewsField(NewsFile& file, uint8_t& ch, Str<255>& field) {
  field.Length = 0;
  while (ch != '}' && !file.AtEnd()) {
    ch = file.Read();
    if (ch != '}' && field.Length < field.Capacity) field.Chars[field.Length++] = ch;
  }
}

bool ReadNewsTitle(NewsFile& file, uint8_t& ch, Str<255>& title) {
  title.Length = 0;
  do {
    if (file.AtEnd()) return false;
    ch = file.Read();
  } while (ch != '{');
  ReadNewsField(file, ch, title);
  return true;
}

int NewsHeadingIndent(const NewsItem& item) {
  int width = static_cast<int>(item.NewsDate.Size() + item.NewsTitle.Size()) + 3;
  return width > 80 ? -1 : (80 - width) / 2;
}

std::optional<std::string_view> NewsCodeColour(uint8_t ch, const ConfigRecord& config) {
  switch (ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch) {
    case '-': return config.NormalCharColor.View();
    case '+': return config.BoldCharColor.View();
    case '*': return "\x1b[5m";      // blinking
    case 'B': return "\x1b[1;34m";
    case 'G': return "\x1b[1;32m";
    case 'C': return "\x1b[1;36m";
    case 'R': return "\x1b[1;31m";
    case 'M': return "\x1b[1;35m";
    case 'Y': return "\x1b[1;33m";
    case 'W': return "\x1b[1;37m";
    default: return std::nullopt;
  }
}
