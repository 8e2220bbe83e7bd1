// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the views and the message queue, not by the rest of the program.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/text_conversion.h"
#include "platform/view.h"

namespace korale {

// Standard input is a terminal the terminal view can take.
bool TerminalAtHand();
// A desktop the window view can open a window on.
bool DesktopAtHand();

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

// The character a window draws for a byte of the grid; 0 for an empty cell
// (blanks, control codes, the undefined codes). A soft hyphen shows as a
// hyphen, so the cell is not left blank.
inline char32_t CellCharacter(uint8_t byte) {
  char32_t c = Cp1252ToUnicode(byte);
  if (c == 0xAD) return '-';
  return c <= 32 || c == 127 || c == 0xA0 ? 0 : c;
}

struct CellSize {
  int width, height;
};

// The cell a window view uses: the settings' width and height, or what
// follows the desktop's work area, 13 by 28 pixels on 1024 by 734.
inline CellSize WindowCellSize(const ViewSettings& settings, int work_width, int work_height) {
  int width = settings.char_width > 0 ? settings.char_width : static_cast<int>(std::lrint(work_width / 1024.0 * 13));
  int height = settings.char_height > 0 ? settings.char_height : static_cast<int>(std::lrint(work_height / 734.0 * 28));
  return {std::max(width, 1), std::max(height, 1)};
}

// What a window view has drawn of the grid, so that only what changed is
// drawn again.
struct ShownGrid {
  uint8_t chars[ScreenModel::rows][ScreenModel::columns];
  uint8_t attrs[ScreenModel::rows][ScreenModel::columns];
  bool valid = false;

  void Note(int row, int column, uint8_t byte, uint8_t attr) {
    chars[row][column] = byte;
    attrs[row][column] = attr;
  }
  bool Shows(const ScreenModel& screen, int row, int column) const {
    return valid && chars[row][column] == screen.chars[row][column] && attrs[row][column] == screen.attrs[row][column];
  }
  // The screen moved up one row since it was drawn: what a scroll leaves.
  bool ScrolledOneRow(const ScreenModel& screen) const {
    if (!valid) return false;
    for (int row = 0; row + 1 < ScreenModel::rows; ++row) {
      if (std::memcmp(chars[row + 1], screen.chars[row], ScreenModel::columns) != 0 ||
          std::memcmp(attrs[row + 1], screen.attrs[row], ScreenModel::columns) != 0) {
        return false;
      }
    }
    return true;
  }
  // The drawing moved up a row with the screen; its bottom row is drawn next.
  void MoveUpOneRow() {
    std::memmove(chars[0], chars[1], sizeof chars[0] * (ScreenModel::rows - 1));
    std::memmove(attrs[0], attrs[1], sizeof attrs[0] * (ScreenModel::rows - 1));
  }
};

struct PixelRect {
  int left, top, width, height;
};

// The part of the still picture the magnifier stretches over the whole grid
// for the mouse at (x, y): the point under the mouse stays where it is.
inline PixelRect MagnifiedPart(int x, int y, int grid_width, int grid_height, int factor) {
  factor = std::max(factor, 1);
  return {std::max(0, x - x / factor), std::max(0, y - y / factor), grid_width / factor, grid_height / factor};
}

}  // namespace korale
