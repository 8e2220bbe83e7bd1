// SPDX-License-Identifier: GPL-3.0-or-later
// The headless view: no screen, keys from a script, the grid dumped at exit.
// Tests and CI run the real program on it. A scripted key is delivered when the
// program waits for a key, or at once when the script marks it <NOW>; at the
// end of the script the window is closed. Only the wait for a key itself counts:
// a pause inside the handling of a key (the tones of a Braille mode step, a
// delay) runs its time out and the script goes on after it, as a user's next
// key would come.
#include "platform/message_queue.h"
#include "platform/view.h"
#include "platform/files.h"
#include "platform/text_conversion.h"
#include "platform/virtual_keys.h"
#include "platform/view_support.h"
#include "platform/message_wake.h"


#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace korale {

namespace {

struct ScriptKey {
  std::vector<Message> messages;
  bool now = false;
};

const ScreenModel* screen = nullptr;
std::deque<ScriptKey> script;
bool closed = false;
std::string clipboard;

struct NamedKey {
  int vk;
  int ch;  // the character the key types, or -1
};

const std::map<std::string, NamedKey> kNamedKeys = {
  {"ENTER", {VKEY_RETURN, 13}}, {"ESC", {VKEY_ESCAPE, 27}}, {"TAB", {VKEY_TAB, 9}},
  {"BS", {VKEY_BACK, 8}}, {"SPACE", {VKEY_SPACE, 32}}, {"UP", {VKEY_UP, -1}},
  {"DOWN", {VKEY_DOWN, -1}}, {"LEFT", {VKEY_LEFT, -1}}, {"RIGHT", {VKEY_RIGHT, -1}},
  {"HOME", {VKEY_HOME, -1}}, {"END", {VKEY_END, -1}}, {"PGUP", {VKEY_PRIOR, -1}},
  {"PGDN", {VKEY_NEXT, -1}}, {"INSERT", {VKEY_INSERT, -1}}, {"DELETE", {VKEY_DELETE, -1}},
  {"LT", {0, '<'}}, {"BREAK", {VKEY_CANCEL, -1}},
};

int VirtualKeyOf(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return c;
  return 0;
}

// Builds the messages a keyboard sends for one key with its modifiers: key
// down, the character (not for Alt keys, which Windows sends as system keys),
// key up.
ScriptKey MakeKey(int vk, int ch, bool shift, bool ctrl, bool alt) {
  ScriptKey key;
  Message down{MessageKind::KeyDown, vk, shift, ctrl, alt};
  key.messages.push_back(down);
  if (ch >= 0 && !alt) {
    if (ctrl && ch >= 0x40 && ch < 0x80) ch &= 0x1F;
    key.messages.push_back(Message{MessageKind::Char, ch, shift, ctrl, alt});
  }
  key.messages.push_back(Message{MessageKind::KeyUp, vk, shift, ctrl, alt});
  return key;
}

void ParseScript(const std::string& utf8) {
  std::string text = Utf8ToCp1252(utf8);
  bool now = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = text[i];
    if (c == '\n' || c == '\r') { ++i; continue; }
    ScriptKey key;
    size_t close = c == '<' ? text.find('>', i + 1) : std::string::npos;
    if (close != std::string::npos) {
      std::string name = text.substr(i + 1, close - i - 1);
      i = close + 1;
      if (name == "NOW") { now = true; continue; }
      bool shift = false, ctrl = false, alt = false;
      while (name.size() > 2 && name[1] == '-') {
        char m = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (m == 'C') ctrl = true; else if (m == 'S') shift = true; else if (m == 'A') alt = true; else break;
        name.erase(0, 2);
      }
      std::string upper = name;
      for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
      if (auto named = kNamedKeys.find(upper); named != kNamedKeys.end()) {
        key = MakeKey(named->second.vk, named->second.ch, shift, ctrl, alt);
      } else if (upper.size() >= 2 && upper[0] == 'F' && std::atoi(upper.c_str() + 1) >= 1 &&
                 std::atoi(upper.c_str() + 1) <= 12) {
        key = MakeKey(VKEY_F1 + std::atoi(upper.c_str() + 1) - 1, -1, shift, ctrl, alt);
      } else if (name.size() == 1) {
        unsigned char k = name[0];
        key = MakeKey(VirtualKeyOf(k), k, shift || (k >= 'A' && k <= 'Z'), ctrl, alt);
      } else {
        std::fprintf(stderr, "korale: unknown key <%s> in the key script\n", name.c_str());
        continue;
      }
    } else {
      key = MakeKey(VirtualKeyOf(c), c, c >= 'A' && c <= 'Z', false, false);
      ++i;
    }
    key.now = now;
    now = false;
    script.push_back(std::move(key));
  }
}

bool Open(const ScreenModel& model, const ViewSettings&) {
  screen = &model;
  if (const char* path = std::getenv("KORALE_KEYS"); path && *path) {
    std::optional<std::string> text = ReadWholeFile(path);
    if (text) ParseScript(*text);
    else std::fprintf(stderr, "korale: cannot read the key script %s\n", path);
  }
  return true;
}

void DumpScreen() {
  const char* path = std::getenv("KORALE_SCREEN");
  if (!path || !*path || !screen) return;
  FILE* out = std::fopen(path, "w");
  if (!out) return;
  for (const std::string& row : HeadlessScreenRows()) std::fprintf(out, "%s\n", row.c_str());
  std::fclose(out);
}

void Close() { DumpScreen(); }

void WaitInput(int timeout_ms) {
  // The wait for a key has no time limit; timed waits are pauses.
  bool key_wait = timeout_ms < 0 && KeyWaitActive();
  if (!closed && !script.empty() && (script.front().now || key_wait)) {
    ScriptKey key = std::move(script.front());
    script.pop_front();
    for (const Message& m : key.messages) PostQueueMessage(m);
    return;
  }
  if (!closed && script.empty() && key_wait) {
    closed = true;
    PostQueueMessage(Message{MessageKind::Close});
    return;
  }
  WaitMessageWake(timeout_ms);
}

bool CopyText(const std::string& text) { clipboard = text; return true; }
std::optional<std::string> PasteText() { return clipboard; }

}  // namespace

void HeadlessSetScript(std::string_view utf8_script) {
  script.clear();
  closed = false;
  ParseScript(std::string(utf8_script));
}

bool HeadlessScriptDone() { return script.empty(); }

std::vector<std::string> HeadlessScreenRows() {
  std::vector<std::string> rows;
  if (!screen) return rows;
  for (int row = 0; row < ScreenModel::rows; ++row) {
    std::string line(reinterpret_cast<const char*>(screen->chars[row]), ScreenModel::columns);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(Cp1252ToUtf8(line));
  }
  return rows;
}

const View headlessView = {
  .name = "headless",
  .open = Open,
  .close = Close,
  .draw_span = [](int, int, int) {},
  .draw_all = [] {},
  .place_cursor = [](bool) {},
  .set_title = [](const std::string&) {},
  .wait_input = WaitInput,
  .wake = [] {},
  .copy_text = CopyText,
  .paste_text = PasteText,
  .suspend = [] {},
  .resume = [] {},
};

}  // namespace korale
