// SPDX-License-Identifier: GPL-3.0-or-later
// The main option loop with its spoken help and options menu.
#pragma once

#include <cstdint>

namespace parlume {

// Asks for an option until ESC.
void MainMenu();
void ShowHelp();
// The letter of the chosen option, or ESC (27).
uint8_t OptionsMenu();

}  // namespace parlume
