// SPDX-License-Identifier: GPL-3.0-or-later
// The window view's key events: the modifiers a key carries, as the window
// view gives them to the console. Apart from the view so that the rule can be
// held to without a window.
#pragma once

struct SDL_KeyboardEvent;

namespace korale {

struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};

// Follows the modifier keys' own presses and releases, so a modifier counts
// while its key is held down even where the event says it is used up.
KeyModifiers WindowKeyModifiers(const SDL_KeyboardEvent& event);

}  // namespace korale
