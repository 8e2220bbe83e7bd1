// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the views and the message queue, not by the rest of the program.
#pragma once

#include <cstdint>

#include "platform/view.h"

namespace korale {

// Standard input is a terminal the terminal view can take.
bool TerminalAtHand();

struct PaletteColour {
  uint8_t red, green, blue;
};

// The colour a colour code is drawn in: the palette entry the grid's colour
// table gives it; an entry above 15 is black.
inline PaletteColour CellColour(const ScreenModel& screen, int colour_code) {
  static constexpr PaletteColour kPalette[16] = {
    {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {142, 0, 142},   {68, 34, 34},    {192, 192, 192},
    {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
    {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
  };
  uint8_t index = screen.colour_table[colour_code & 15];
  return index > 15 ? PaletteColour{0, 0, 0} : kPalette[index];
}

}  // namespace korale
