// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using korale::KeyModifiers;
using korale::WindowKeyModifiers;

KeyModifiers Key(Uint32 type, SDL_Scancode code, Uint16 mod) {
  SDL_KeyboardEvent event{};
  event.type = type;
  event.keysym.scancode = code;
  event.keysym.mod = mod;
  return WindowKeyModifiers(event);
}

// A keyboard map whose Ctrl+Alt level of the F keys switches consoles marks
// Ctrl and Alt as used up by F9: the event carries none, the keys are held.
TEST(WindowKeysTest, HeldModifierKeysCountWhateverTheEventSays) {
  Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  Key(SDL_KEYDOWN, SDL_SCANCODE_RALT, KMOD_LCTRL | KMOD_RALT);
  KeyModifiers held = Key(SDL_KEYDOWN, SDL_SCANCODE_F9, KMOD_NONE);
  EXPECT_TRUE(held.ctrl);
  EXPECT_TRUE(held.alt);
  EXPECT_FALSE(held.shift);

  Key(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_RALT);
  Key(SDL_KEYUP, SDL_SCANCODE_RALT, KMOD_NONE);
  KeyModifiers released = Key(SDL_KEYDOWN, SDL_SCANCODE_F9, KMOD_NONE);
  EXPECT_FALSE(released.ctrl || released.alt || released.shift);

  // A modifier held before the window had the keyboard is known only to SDL.
  EXPECT_TRUE(Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT).shift);
}

}  // namespace
