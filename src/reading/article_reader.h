// SPDX-License-Identifier: GPL-3.0-or-later
// The article reader: an item's whole text, heard sentence by sentence or
// paragraph by paragraph, at the user's pace and as often as wanted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feed_model.h"

namespace parlume {

// A text as the reader walks it: paragraphs, each a list of sentences, with
// no empty paragraph and no empty sentence.
using Paragraphs = std::vector<std::vector<std::string>>;

// An item's description through HTML to text, cut at its line breaks into
// paragraphs and at the ends of its sentences; runs of blanks become one.
Paragraphs ArticleParagraphs(std::string_view description);

// A text cut into lines of at most `width` characters at blanks; a word longer
// than a line is cut where the line ends. Each line is a view into `text`.
std::vector<std::string_view> WrapWords(std::string_view text, size_t width);

// The key that opens the reader from the item list and the item details:
// F2, by its extended code.
constexpr uint8_t ArticleReaderKey = 60;

// Shows the item's text over the whole window, the current sentence in
// colour 14, and reads it on the user's keys until ESC; then the window is
// put back as it was.
void ReadArticle(const TItem& item);

}  // namespace parlume
