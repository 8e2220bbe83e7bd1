// SPDX-License-Identifier: GPL-3.0-or-later
// Information screens. The form edits copies of the fields, so what the user
// types into it never reaches the feed model. An item's description is shown
// and heard as the article reader gives it, and F2 opens the reader from any
// field; dates are given as a Portuguese speaker says them.
#include "reading/info_screens.h"

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/form.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "platform/text_conversion.h"
#include "reading/article_reader.h"
#include "text/dates.h"

namespace parlume {

namespace {

// One row of a details form: a text, or a whole number (shown when not 0),
// each a copy of its own for the form to edit.
struct Field {
  const char* label;  // UTF-8 here, turned into the program's code page
  std::string text;
  int32_t number;
  bool is_number;
  bool always;        // shown even when empty
};

Field Text(const char* label, std::string_view value, bool always = false) {
  return {label, std::string(value), 0, false, always};
}
Field Number(const char* label, int32_t value) { return {label, {}, value, true, false}; }

void ShowTitle(std::string_view title) {
  korale::ConsoleClear();
  korale::ConsoleBackColor(4);
  korale::WriteLine(title);
  korale::ConsoleBackColor(0);
  korale::WriteLine();
}

// An item's text as the article reader shows it, its paragraphs wrapped at
// blanks, and heard whole: the same words, never markup.
void WriteAndSpeakArticle(std::string_view description) {
  std::string spoken;
  for (const std::vector<std::string>& paragraph : ArticleParagraphs(description)) {
    std::string text;
    for (const std::string& sentence : paragraph) text += (text.empty() ? "" : " ") + sentence;
    for (std::string_view line : WrapWords(text, korale::ScreenColumns - 1)) korale::WriteLine(line);
    spoken += (spoken.empty() ? "" : " ") + text;
  }
  if (spoken.empty()) korale::WriteLine();
  korale::Speak(spoken);
}

// Throws away the keys typed while the description was heard, so that they
// never move the form, and tells whether ESC was among them: the user who
// leaves then has left, without a second ESC. Keys are read as GetKey reads
// them, so that no byte of an extended key is taken for ESC.
bool DropTypedKeysSeeingEscape() {
  bool escape = false;
  while (korale::ConsoleKeyReady()) {
    uint8_t key = korale::ConsoleGetKey();
    if (key == 27) escape = true;
    if (key != 0 || !korale::ConsoleKeyReady()) continue;
    uint8_t extended = korale::ConsoleGetKey();
    if ((extended == 16 || extended == 17 || extended == 18) && korale::ConsoleKeyReady()) korale::ConsoleGetKey();
  }
  return escape;
}

// Speaks the description (an item's as an article), then lets the user walk
// the fields; for an item, F2 reads its article from any field.
void RunDetails(std::string_view description, std::vector<Field>& fields, const TItem* item = nullptr) {
  if (item) WriteAndSpeakArticle(description);
  else korale::WriteLineAndSpeak(description);
  if (DropTypedKeysSeeingEscape()) return;
  SpeakMessage("PLUSESET", 0);
  korale::FormClear();
  for (Field& field : fields) {
    std::string label = korale::Utf8ToCp1252(field.label);
    if (field.is_number) {
      if (field.number != 0) korale::FormAddNumber("", label, field.number);
    } else if (field.always || !field.text.empty()) {
      korale::FormAddText("", label, field.text, 255);
    }
  }
  if (item) korale::FormOnKey(ArticleReaderKey, [item] { ReadArticle(*item); });
  korale::FormRun(false);
  korale::FlushKeys();
}

}  // namespace

void ShowChannelDetails(const TRss& channel) {
  ShowTitle(channel.Title);
  std::vector<Field> fields = {
    Text("Título", channel.Title, true),
    Text("Endereço", channel.Link, true),
    Text("Língua", channel.Language),
    Text("Copyright", channel.Copyright),
    Text("Editor gerente", channel.ManagingEditor),
    Text("Webmaster", channel.WebMaster),
    Text("Data de publicação", SpokenDate(channel.PubDate)),
    Text("Data de montagem", SpokenDate(channel.LastBuildDate)),
    Text("Categoria", channel.Category),
    Text("Gerador", channel.Generator),
    Text("Documentos", channel.Docs),
    Text("Nuvem", channel.Cloud),
    Number("Validade", channel.Ttl),
    Text("Imagem", channel.Image.Title),
    Text("Idade recomendada", channel.Rating),
    Text("Texto", channel.TextInput),
    Text("Horas passadas", channel.SkipHours),
    Text("Dias passados", channel.SkipDays),
  };
  RunDetails(channel.Description, fields);
}

void ShowItemDetails(const TItem& item) {
  ShowTitle(item.Title);
  std::vector<Field> fields = {
    Text("Título", item.Title, true),
    Text("Endereço", item.Link, true),
    Text("Autor", item.Author, true),
    Text("Categoria", item.Category, true),
    Text("Comentário", item.Comments, true),
    Text("Pertinência", item.Enclosure, true),
    Text("Identificação", item.Guid, true),
    Text("Data de publicação", SpokenDate(item.PubDate), true),
    Text("Data de modificação", SpokenDate(item.ModifiedDate), true),
    Text("Fonte", item.Source, true),
    Text("Seção", item.Section, true),
  };
  RunDetails(DescriptionText(item), fields, &item);
}

}  // namespace parlume
