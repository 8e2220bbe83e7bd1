// The changes-file import. Lines are classified without trimming: a category
// line loses its first and last character, whatever the last one is; an entry
// is split at its first "=". The current category starts as the empty name.
#include "index/changes_import.h"

#include "app/messages.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "index/channel_index.h"
#include "platform/platform.h"

namespace parlume {

ChangeLine ClassifyChangeLine(std::string_view line) {
  ChangeLine result;
  if (line.empty() || line[0] == ';' || line[0] == '*') return result;
  if (line[0] == '[') {
    result.kind = ChangeLine::Category;
    result.name = line.size() >= 2 ? std::string(line.substr(1, line.size() - 2)) : std::string();
    return result;
  }
  size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    result.kind = ChangeLine::Invalid;
    return result;
  }
  result.kind = ChangeLine::Entry;
  result.name = std::string(line.substr(0, equals));
  result.address = std::string(line.substr(equals + 1));
  return result;
}

void ImportChanges() {
  SpeakMessage("PLARQMUD", 1);
  std::string file_name = korale::ReadLine();
  if (file_name.empty()) return;
  // The name is typed in the program's code page; the file system speaks UTF-8.
  std::optional<std::string> contents = korale::ReadWholeFile(korale::Cp1252ToUtf8(file_name));
  if (!contents) {
    SpeakMessage("PLARQNEX", 2);
    return;
  }
  SpeakMessage("PLMODIFA", 0);
  korale::KeyPress answer = korale::GetKey();
  korale::WriteLine();
  if (answer.character == 27) return;
  bool overwrite = answer.character == 'S' || answer.character == 's';
  std::string category;
  std::string_view rest = *contents;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ChangeLine change = ClassifyChangeLine(line);
    switch (change.kind) {
      case ChangeLine::Ignored: break;
      case ChangeLine::Category: category = change.name; break;
      case ChangeLine::Entry:
        if (overwrite || ChannelAddress(category, change.name).empty()) {
          WriteChannel(category, change.name, change.address);
        }
        break;
      case ChangeLine::Invalid:
        SpeakMessage("PLCHINVA", 1);
        korale::WriteLineAndSpeak(line);
        break;
    }
  }
  SpeakMessage("PLOK", 2);
}

}  // namespace parlume
