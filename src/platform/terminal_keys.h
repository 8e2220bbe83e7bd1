// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's keyboard: the bytes a terminal sends for its keys, turned into
// the messages a Windows keyboard sends (key down with the modifier state, the
// character when the key types one, key up). Used by the terminal view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_queue.h"

namespace korale {

// A key sequence the terminal's description names, with the key it stands for.
struct TerminalKeyString {
  std::string sequence;
  int vk;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

struct TerminalKeyReader {
  // Bytes of a sequence not yet complete.
  std::string pending;
  // The byte the Backspace key sends (127 on most terminals, 8 on some).
  uint8_t backspace = 127;
  // Sequences from the terminal's description, tried before the usual forms.
  std::vector<TerminalKeyString> described;
  // The terminal reports key releases (its extended keyboard protocol said so):
  // a press then stays down until its release arrives.
  bool release_reports = false;
};

// Turns bytes read from the terminal into messages; a sequence cut short stays
// pending until more bytes come or FlushTerminalKeys is called.
void ReadTerminalKeys(TerminalKeyReader& reader, std::string_view bytes, std::vector<Message>& out);
// No more bytes came in time: a lone ESC is the Escape key, ESC and one byte
// is Alt with that key, and a longer cut sequence is dropped.
void FlushTerminalKeys(TerminalKeyReader& reader, std::vector<Message>& out);

}  // namespace korale
