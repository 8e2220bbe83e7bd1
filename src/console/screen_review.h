// SPDX-License-Identifier: GPL-3.0-or-later
// Screen review: exploring by voice whatever stands in the console window.
#pragma once

#include <string>

namespace korale {

// Moves a review position over the grid and reads characters, words, rows,
// fields or the whole screen, searches and copies the screen, until Esc. The
// console cursor follows the review position and comes back at the end.
void ScreenReview();

// The text of the last search, kept from one review to the next.
extern std::string searchText;

}  // namespace korale
