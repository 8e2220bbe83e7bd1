// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue of the program's fixed sentences and the way they are spoken.
#pragma once

#include <string>
#include <string_view>

namespace parlume {

// The text of a message key; a key not in the catalogue gives
// "--> Mensagem inválida: " followed by the key.
std::string MessageText(std::string_view key);

// Writes the text (not when line_ends is negative) followed by line_ends line
// ends, then plays the effect "EF_" + key when recorded, then the key's own
// recording or, when there is none, the synthesized text.
void SpeakMessage(std::string_view key, int line_ends);

// Clears the window from `row` down to row 25 and leaves the cursor at its start.
void ClearRowsFrom(int row);

}  // namespace parlume
