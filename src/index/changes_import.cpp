// SPDX-License-Identifier: GPL-3.0-or-later
// The changes-file import. Lines are classified without trimming: a category
// line loses its first and last character, whatever the last one is; an entry
// is split at its first "=". The names found are then taken without the blanks
// around them, as the index compares them. The current category starts as the
// empty name.
//
// The file is read whole before anything is written (a file that fails part
// way changes nothing) and decoded as Windows-1252 or UTF-8. A file holding
// NUL bytes is no text file and is refused whole. The index is read once,
// every entry applied in memory and the index written once, so "OK." means the
// whole file was kept and anything less leaves the index as it was. Only the
// first invalid lines are read aloud; a count stands for the rest.
//
// An OPML document (told by its root element, never by its name), the way
// other readers move their feed lists, is imported the same way: its folders
// are the categories and its feeds the entries.
#include "index/changes_import.h"

#include <chrono>
#include <filesystem>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "feeds/opml.h"
#include "index/channel_index.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/profile.h"
#include "platform/text_conversion.h"

namespace parlume {

int importTickMilliseconds = 1000;

namespace {

constexpr int kInvalidLinesSpoken = 5;

// A soft click now and then, so that a long import is heard to be alive.
struct Ticker {
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  void Tick() {
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(importTickMilliseconds)) return;
    korale::PlayClick();
    Restart();
  }
  // Speech was heard: silence starts again from here.
  void Restart() { last = std::chrono::steady_clock::now(); }
};

// Counts the invalid lines and reads the first ones aloud.
struct InvalidLines {
  Ticker& ticker;
  int count = 0;
  void Report(std::string_view line) {
    if (++count > kInvalidLinesSpoken) return;
    SpeakMessage("PLCHINVA", 1);
    korale::WriteLineAndSpeak(line);
    ticker.Restart();
  }
};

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
  // Only a plain file is read: a device or a pipe could give bytes for ever.
  std::string path = korale::UserPath(korale::Cp1252ToUtf8(file_name));
  std::string bytes;
  std::error_code error;
  if (!std::filesystem::is_regular_file(korale::FileSystemPath(path), error) || korale::ReadFileBytes(path, bytes) != korale::FileState::Read) {
    SpeakMessage("PLARQNEX", 2);
    return;
  }
  if (bytes.find('\0') != std::string::npos) {
    SpeakMessage("PLARQINV", 2);
    return;
  }
  bool opml = IsOpml(bytes);
  SpeakMessage("PLMODIFA", 0);
  korale::KeyPress answer = korale::GetKey();
  korale::WriteLine();
  if (answer.character == 27) return;
  bool overwrite = answer.character == 'S' || answer.character == 's';
  korale::ProfileDocument index = ReadIndex();
  if (index.state == korale::FileState::Unreadable) {
    ReportIndexChange(IndexChange::Unreadable);
    return;
  }
  std::string category;
  Ticker ticker;
  InvalidLines invalid{ticker};
  auto apply = [&](const ChangeLine& change, std::string_view written) {
    switch (change.kind) {
      case ChangeLine::Ignored: break;
      case ChangeLine::Category:
        category = TrimName(change.name);
        if (!CategoryNameStorable(category)) invalid.Report(written);
        break;
      case ChangeLine::Entry:
        if (overwrite || korale::ProfileGet(index, category, change.name).value_or("").empty()) {
          if (SetChannel(index, category, TrimName(change.name), change.address) != IndexChange::Kept) {
            invalid.Report(written);
          }
        }
        break;
      case ChangeLine::Invalid: invalid.Report(written); break;
    }
    ticker.Tick();
  };
  if (opml) {
    // Each folder becomes a category, even one without feeds, so a list
    // written by another reader (or by us) comes back whole.
    for (const OpmlCategory& folder : ReadOpml(std::move(bytes))) {
      apply({ChangeLine::Category, folder.name, ""}, "[" + folder.name + "]");
      if (folder.channels.empty() && CategoryNameStorable(category)) korale::ProfileAddSectionTo(index, category);
      for (const OpmlChannel& channel : folder.channels) {
        apply({ChangeLine::Entry, channel.name, channel.address}, channel.name + "=" + channel.address);
      }
    }
  } else {
    std::string contents = korale::DecodeText(bytes).text;
    bytes.clear();
    std::string_view rest = contents;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      apply(ClassifyChangeLine(line), line);
    }
  }
  if (invalid.count > kInvalidLinesSpoken) {
    SpeakMessage("PLCHINVN", 0);
    korale::WriteLineAndSpeak(std::to_string(invalid.count - kInvalidLinesSpoken));
  }
  if (ReportIndexChange(SaveIndex(index))) SpeakMessage("PLOK", 2);
}

}  // namespace parlume
