// SPDX-License-Identifier: GPL-3.0-or-later
#include "widget_helpers.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "console/console.h"
#include "console/speech.h"

namespace widget_testing {

namespace {

// The recorded words the keyboard, menus and forms play.
const char* const kLetters[] = {
  "_DEL", "_FALACI", "_FALDLG", "_VELOC", "_APFCPO", "_APICPO", "_CPOAPA", "_FON65", "_FON98",
  "dtmf_1", "dtmf_2", "dtmf_X", "dtmf_#",
};

// A playable wave: 8-bit mono at 11025 samples per second, four samples of silence.
std::string SilentWave() {
  // Build little-endian byte strings. The RIFF size is 36 + 4 = 40 for the four data bytes.
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // 128 is the midpoint of unsigned 8-bit samples, which is silence.
  std::string data(4, static_cast<char>(128));
  return "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(11025) +
         le32(11025) + le16(1) + le16(8) + "data" + le32(data.size()) + data;
}

}  // namespace

void WidgetTest::SetUp() {
  ConsoleTest::SetUp();
  // Each recorded word is written as a silent wave, and the settings then point DIRLETRAS at that
  // directory before speech starts.
  for (const char* name : kLetters) WriteFile(Root() + "/letras/" + name + ".wav", SilentWave(), false);
  // An empty file, so that the sound directory exists from the start.
  WriteFile(SoundDir() + "/.keep", "", false);
  WriteSettings("[TRADUTOR]\nDIRLETRAS=" + Root() + "/letras\n");
  korale::StartSpeech(3, SoundDir());
  korale::echoTypedCharacters = true;
  korale::ConsoleClear();
  korale::CurrentAttribute = 0x07;
}

void WidgetTest::AddRecording(const std::string& name) {
  // Names starting with '_' go with the recorded words in letras, as in kLetters; any other name
  // goes to the sound directory.
  WriteFile((name[0] == '_' ? Root() + "/letras/" : SoundDir() + "/") + name + ".wav", SilentWave(), false);
}

std::vector<std::string> WidgetTest::Sounds() const {
  static const char* const kSounds[] = {"say", "play", "char", "beep", "click", "tone"};
  std::vector<std::string> sounds;
  for (const std::string& line : Heard()) {
    // The event is the first word of the line. A line without a space is taken whole, because find
    // gives npos.
    std::string event = line.substr(0, line.find(' '));
    if (std::find(std::begin(kSounds), std::end(kSounds), event) != std::end(kSounds)) sounds.push_back(line);
  }
  return sounds;
}

::testing::AssertionResult InOrder(const std::vector<std::string>& heard, const std::vector<std::string>& wanted) {
  // A greedy match in order: wanted {a, c} is found in heard {a, b, c}, but not in {c, a}.
  size_t next = 0;
  for (const std::string& line : heard)
    if (next < wanted.size() && line == wanted[next]) ++next;
  if (next == wanted.size()) return ::testing::AssertionSuccess();
  std::ostringstream out;
  // Reached only when next < wanted.size(), so wanted[next] exists.
  out << "\"" << wanted[next] << "\" (wanted item " << next << ") not heard in order; heard:";
  for (const std::string& line : heard) out << "\n  " << line;
  return ::testing::AssertionFailure() << out.str();
}

int CountOf(const std::vector<std::string>& heard, const std::string& line) {
  return static_cast<int>(std::count(heard.begin(), heard.end(), line));
}

// The high nibble of the attribute byte is the background and the low nibble the text colour. For
// example, 0x07 gives background 0 and foreground 7.
int Background(int column, int row) { return korale::ConsoleAttrAt(column, row) >> 4; }
int Foreground(int column, int row) { return korale::ConsoleAttrAt(column, row) & 0x0F; }

}  // namespace widget_testing
