// The news section's reading loop over News.Txt's items, for the fuzz
// targets: each item's date and title read as the door reads them, its
// body walked into the sink. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bulletins.h"

struct NewsItemsRead {
  size_t Items = 0;          // the items whose title was found
  bool TitleMissing = false;  // the last item had none: the door stops there
};

// heading(item) is called for each item once its title is read, before its body.
template <typename Sink, typename Heading>
NewsItemsRead ReadNewsItems(NewsFile& file, bool ansi, Sink& sink, Heading heading) {
  NewsItemsRead read;
  uint8_t ch = file.Read();
  while (ch == '{') {
    NewsItem item;
    ReadNewsField(file, ch, item.NewsDate);
    if (!ReadNewsTitle(file, ch, item.NewsTitle)) {
      read.TitleMissing = true;
      break;
    }
    heading(item);
    ch = WalkNewsBody(file, ansi, sink);
    ++read.Items;
  }
  return read;
}
