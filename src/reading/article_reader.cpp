// SPDX-License-Identifier: GPL-3.0-or-later
// The article reader. An item's description, through HTML to text, becomes
// paragraphs (at its line breaks) of sentences (at a full stop, question or
// exclamation mark followed by a blank). Each paragraph is wrapped at blanks
// into the window's text rows, below the item's title; the current sentence
// is drawn in colour 14 with the cursor at its start, where a braille display
// or a screen reader finds it. The arrows move by sentence, Ctrl+arrows and
// PgUp/PgDn by paragraph, each part spoken as it is reached; the window under
// the reader is saved at the start and put back at ESC, so the caller's
// screen (the item list, the details form) is as the user left it.
#include "reading/article_reader.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/key_queue.h"
#include "console/speech.h"
#include "text/html_to_text.h"

namespace parlume {

namespace {

constexpr int kTextTop = 3;                       // rows 1 and 2 hold the title
constexpr size_t kWidth = korale::ScreenColumns - 1;  // never the last column: no wrap

bool IsBlank(uint8_t c) { return c <= 32 || c == 0xA0; }

// A full stop, "?", "!" or the ellipsis character.
bool EndsSentence(uint8_t c) { return c == '.' || c == '?' || c == '!' || c == 0x85; }

// Quotes and brackets that close a sentence after its mark.
bool ClosesSentence(uint8_t c) {
  return c == '"' || c == '\'' || c == ')' || c == ']' || c == 0x94 || c == 0x92 || c == 0xBB;
}

std::vector<std::string> Sentences(const std::string& paragraph) {
  std::vector<std::string> sentences;
  size_t start = 0;
  const size_t n = paragraph.size();
  for (size_t i = 0; i < n; ++i) {
    if (!EndsSentence(static_cast<uint8_t>(paragraph[i]))) continue;
    size_t end = i + 1;
    while (end < n && EndsSentence(static_cast<uint8_t>(paragraph[end]))) ++end;
    while (end < n && ClosesSentence(static_cast<uint8_t>(paragraph[end]))) ++end;
    if (end < n && paragraph[end] != ' ') {
      i = end - 1;  // "3.5", "www.x.br": no end of a sentence
      continue;
    }
    sentences.push_back(paragraph.substr(start, end - start));
    start = end + 1;
    i = end;
  }
  if (start < n) sentences.push_back(paragraph.substr(start));
  return sentences;
}

// One row of the laid-out text: a piece of a paragraph, or the empty row
// between two paragraphs (paragraph -1).
struct Row {
  int paragraph;
  size_t start, length;  // in the paragraph's text
};

struct Place {
  int paragraph, sentence;
  size_t start, length;     // in the paragraph's text
  size_t first_row, last_row;
};

struct Layout {
  std::vector<std::string> texts;  // each paragraph's sentences joined by blanks
  std::vector<Row> rows;
  std::vector<Place> places;       // every sentence, in reading order
};

Layout LayOut(const Paragraphs& paragraphs) {
  Layout layout;
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    std::string text;
    for (const std::string& sentence : paragraphs[p]) {
      if (!text.empty()) text += ' ';
      layout.places.push_back({static_cast<int>(p), 0, text.size(), sentence.size(), 0, 0});
      text += sentence;
    }
    if (p > 0) layout.rows.push_back({-1, 0, 0});
    size_t first = layout.rows.size();
    for (std::string_view line : WrapWords(text, kWidth)) {
      layout.rows.push_back({static_cast<int>(p), static_cast<size_t>(line.data() - text.data()), line.size()});
    }
    layout.texts.push_back(std::move(text));
    // Each sentence's rows: those its first and last character stand on.
    int s = 0;
    for (Place& place : layout.places) {
      if (place.paragraph != static_cast<int>(p)) continue;
      place.sentence = s++;
      for (size_t r = first; r < layout.rows.size(); ++r) {
        const Row& row = layout.rows[r];
        if (place.start >= row.start && place.start < row.start + row.length) place.first_row = r;
        size_t last = place.start + place.length - 1;
        if (last >= row.start && last < row.start + row.length) place.last_row = r;
      }
    }
  }
  return layout;
}

// The whole window, to be put back when the reader ends.
struct SavedScreen {
  std::vector<uint8_t> chars, attrs;
  int column, row;
  uint8_t attribute;
};

SavedScreen SaveScreen() {
  SavedScreen saved{{}, {}, korale::ConsoleColumn(), korale::ConsoleRow(), korale::CurrentAttribute};
  for (int r = 1; r <= korale::ScreenRows; ++r) {
    for (int c = 1; c <= korale::ScreenColumns; ++c) {
      saved.chars.push_back(korale::ConsoleCharAt(c, r));
      saved.attrs.push_back(korale::ConsoleAttrAt(c, r));
    }
  }
  return saved;
}

void RestoreScreen(const SavedScreen& saved) {
  size_t cell = 0;
  for (int r = 1; r <= korale::ScreenRows; ++r) {
    korale::ConsoleGoTo(1, r);
    // Cells of one attribute are written together; the last column does not
    // move the cursor on, so no row scrolls the window.
    size_t row_end = cell + korale::ScreenColumns;
    while (cell < row_end) {
      size_t run = cell;
      while (run < row_end && saved.attrs[run] == saved.attrs[cell]) ++run;
      korale::CurrentAttribute = saved.attrs[cell];
      korale::ConsoleWrite(std::string_view(reinterpret_cast<const char*>(saved.chars.data()) + cell, run - cell));
      cell = run;
    }
  }
  korale::CurrentAttribute = saved.attribute;
  korale::ConsoleGoTo(saved.column, saved.row);
}

struct Reader {
  Layout layout;
  size_t current = 0;    // in layout.places
  size_t first_row = 0;  // the layout row on the window's first text row
};

int TextRows() { return korale::ScreenRows - kTextTop + 1; }

void Draw(Reader& reader, uint8_t base_attribute) {
  const Place& place = reader.layout.places[reader.current];
  const size_t rows = static_cast<size_t>(TextRows());
  // The whole sentence on the window when it fits, its start always.
  if (place.last_row >= reader.first_row + rows) reader.first_row = place.last_row - rows + 1;
  if (place.first_row < reader.first_row || place.first_row >= reader.first_row + rows)
    reader.first_row = place.first_row;
  for (size_t r = 0; r < rows; ++r) {
    korale::ConsoleGoTo(1, kTextTop + static_cast<int>(r));
    korale::CurrentAttribute = base_attribute;
    korale::ConsoleClearToLineEnd();
    size_t index = reader.first_row + r;
    if (index >= reader.layout.rows.size()) continue;
    const Row& row = reader.layout.rows[index];
    if (row.paragraph < 0) continue;
    std::string_view text = reader.layout.texts[static_cast<size_t>(row.paragraph)];
    text = text.substr(row.start, row.length);
    // Three pieces: before the current sentence, in it, after it.
    size_t from = row.start, to = row.start + row.length;
    size_t in_from = from, in_to = from;
    if (row.paragraph == place.paragraph) {
      in_from = std::clamp(place.start, from, to);
      in_to = std::clamp(place.start + place.length, from, to);
    }
    korale::ConsoleTextColor(15);
    korale::ConsoleWrite(text.substr(0, in_from - from));
    korale::ConsoleTextColor(14);
    korale::ConsoleWrite(text.substr(in_from - from, in_to - in_from));
    korale::ConsoleTextColor(15);
    korale::ConsoleWrite(text.substr(in_to - from));
  }
  korale::CurrentAttribute = base_attribute;
  const Row& start_row = reader.layout.rows[place.first_row];
  korale::ConsoleGoTo(1 + static_cast<int>(place.start - start_row.start),
                      kTextTop + static_cast<int>(place.first_row - reader.first_row));
}

std::string SentenceText(const Reader& reader, size_t index) {
  const Place& place = reader.layout.places[index];
  return reader.layout.texts[static_cast<size_t>(place.paragraph)].substr(place.start, place.length);
}

// The first sentence of the paragraph `offset` paragraphs away, or none.
bool ParagraphStart(const Reader& reader, int offset, size_t& index) {
  int wanted = reader.layout.places[reader.current].paragraph + offset;
  for (size_t i = 0; i < reader.layout.places.size(); ++i) {
    if (reader.layout.places[i].paragraph == wanted) {
      index = i;
      return true;
    }
  }
  return false;
}

void SayPosition(const Reader& reader) {
  const Place& place = reader.layout.places[reader.current];
  int paragraphs = reader.layout.places.back().paragraph + 1;
  SpeakMessage("PLPARAGR", -1);
  korale::Speak(std::to_string(place.paragraph + 1) + " de " + std::to_string(paragraphs));
}

enum class Say { Sentence, Paragraph, Nothing };

}  // namespace

Paragraphs ArticleParagraphs(std::string_view description) {
  std::string text = HtmlToText(description);
  Paragraphs paragraphs;
  std::string paragraph;
  auto close = [&] {
    while (!paragraph.empty() && paragraph.back() == ' ') paragraph.pop_back();
    if (!paragraph.empty()) paragraphs.push_back(Sentences(paragraph));
    paragraph.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      close();
    } else if (IsBlank(static_cast<uint8_t>(c))) {
      if (!paragraph.empty() && paragraph.back() != ' ') paragraph += ' ';
    } else {
      paragraph += c;
    }
  }
  close();
  return paragraphs;
}

std::vector<std::string_view> WrapWords(std::string_view text, size_t width) {
  std::vector<std::string_view> lines;
  if (width == 0) return lines;
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    if (text.size() - pos <= width) {
      lines.push_back(text.substr(pos));
      break;
    }
    size_t cut = text.rfind(' ', pos + width);
    if (cut == std::string_view::npos || cut <= pos) cut = pos + width;
    size_t end = cut;
    while (end > pos && text[end - 1] == ' ') --end;
    lines.push_back(text.substr(pos, end - pos));
    pos = cut;
  }
  return lines;
}

void ReadArticle(const TItem& item) {
  Reader reader{LayOut(ArticleParagraphs(DescriptionText(item)))};
  if (reader.layout.places.empty()) {
    SpeakMessage("PLSEMTXT", -1);
    return;
  }
  SavedScreen saved = SaveScreen();
  korale::ConsoleClear();
  korale::ConsoleBackColor(4);
  // One row, whatever its length: the text's rows begin on the third.
  korale::WriteLine(item.Title.substr(0, korale::ScreenColumns));
  korale::ConsoleBackColor(0);
  const uint8_t base = korale::CurrentAttribute;
  SpeakMessage("PLLEITUR", -1);
  Say say = Say::Sentence;
  for (;;) {
    Draw(reader, base);
    if (say == Say::Sentence) {
      korale::Speak(SentenceText(reader, reader.current));
    } else if (say == Say::Paragraph) {
      std::string text;
      int paragraph = reader.layout.places[reader.current].paragraph;
      for (size_t i = reader.current;
           i < reader.layout.places.size() && reader.layout.places[i].paragraph == paragraph; ++i) {
        if (!text.empty()) text += ' ';
        text += SentenceText(reader, i);
      }
      korale::Speak(text);
    }
    uint8_t key = korale::ConsoleGetKey();
    korale::StopSpeech();
    uint8_t extended = key == 0 ? korale::ConsoleGetKey() : 0;
    if (key == 27) break;
    const size_t last = reader.layout.places.size() - 1;
    size_t next = reader.current;
    bool moved = true;  // false: at the end that way, the beep says so
    say = Say::Sentence;
    switch (key == 0 ? 256 + extended : (key >= 'a' && key <= 'z' ? key - 32 : key)) {
      case 256 + 80: case 256 + 77:  // Down, Right
        moved = reader.current < last;
        if (moved) ++next;
        break;
      case 256 + 72: case 256 + 75:  // Up, Left
        moved = reader.current > 0;
        if (moved) --next;
        break;
      case 256 + 114: case 256 + 116: case 256 + 81:  // Ctrl+Down, Ctrl+Right, PgDn
        moved = ParagraphStart(reader, 1, next);
        say = Say::Paragraph;
        break;
      case 256 + 113: case 256 + 115: case 256 + 73:  // Ctrl+Up, Ctrl+Left, PgUp
        moved = ParagraphStart(reader, -1, next);
        say = Say::Paragraph;
        break;
      case 256 + 71: case 256 + 119: next = 0; break;     // Home, Ctrl+Home
      case 256 + 79: case 256 + 117: next = last; break;  // End, Ctrl+End
      case 256 + 59:  // F1
        SpeakMessage("PLLEIAJU", -1);
        say = Say::Nothing;
        break;
      case 'P':
        SayPosition(reader);
        say = Say::Nothing;
        break;
      default: break;  // ENTER, the space bar, any other key: the sentence again
    }
    if (!moved) {
      korale::PlayBeep();
      say = Say::Nothing;
    }
    reader.current = next;
  }
  RestoreScreen(saved);
}

}  // namespace parlume
