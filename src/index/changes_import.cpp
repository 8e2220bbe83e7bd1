// The changes-file import. Lines are classified without trimming: a category
// line loses its first and last character, whatever the last one is; an entry
// is split at its first "=". The current category starts as the empty name.
// The file is read whole, after the question and before anything is written,
// so a file that fails part way changes nothing. "OK." at the end means every
// entry was kept; when the index refused one, the beep stands in its place.
#include "index/changes_import.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "index/channel_index.h"
#include "platform/platform.h"

namespace parlume {

namespace {

// The whole file, or nothing when reading fails part way.
std::optional<std::string> ReadAll(std::ifstream& file) {
  std::string contents;
  char chunk[65536];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) contents.append(chunk, static_cast<size_t>(file.gcount()));
  if (file.bad()) return std::nullopt;
  return contents;
}

}  // namespace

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
  // Only a plain file is opened: a device or a pipe could give bytes for ever.
  std::string path = korale::Cp1252ToUtf8(file_name);
  std::error_code error;
  std::ifstream file;
  if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
  if (!file.is_open()) {
    SpeakMessage("PLARQNEX", 2);
    return;
  }
  SpeakMessage("PLMODIFA", 0);
  korale::KeyPress answer = korale::GetKey();
  korale::WriteLine();
  if (answer.character == 27) return;
  bool overwrite = answer.character == 'S' || answer.character == 's';
  std::optional<std::string> contents = ReadAll(file);
  if (!contents) {
    SpeakMessage("PLARQNEX", 2);
    return;
  }
  std::string category;
  bool kept = true;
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
          kept = WriteChannel(category, change.name, change.address) && kept;
        }
        break;
      case ChangeLine::Invalid:
        SpeakMessage("PLCHINVA", 1);
        korale::WriteLineAndSpeak(line);
        break;
    }
  }
  if (kept) SpeakMessage("PLOK", 2);
  else korale::PlayBeep();
}

}  // namespace parlume
