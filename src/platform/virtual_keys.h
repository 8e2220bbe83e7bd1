// SPDX-License-Identifier: GPL-3.0-or-later
// Windows virtual-key codes, the codes of key messages whatever the view: the
// keyboard handlers name them, and each view maps its own keys onto them.
#pragma once

namespace korale {

enum VirtualKey : int {
  VKEY_CANCEL = 3, VKEY_BACK = 8, VKEY_TAB = 9, VKEY_CLEAR = 12, VKEY_RETURN = 13,
  VKEY_SHIFT = 16, VKEY_CONTROL = 17, VKEY_MENU = 18, VKEY_PAUSE = 19, VKEY_CAPITAL = 20,
  VKEY_ESCAPE = 27, VKEY_SPACE = 32, VKEY_PRIOR = 33, VKEY_NEXT = 34, VKEY_END = 35,
  VKEY_HOME = 36, VKEY_LEFT = 37, VKEY_UP = 38, VKEY_RIGHT = 39, VKEY_DOWN = 40,
  VKEY_SNAPSHOT = 44, VKEY_INSERT = 45, VKEY_DELETE = 46, VKEY_LWIN = 91, VKEY_APPS = 93,
  VKEY_NUMPAD0 = 96, VKEY_MULTIPLY = 106, VKEY_ADD = 107, VKEY_SEPARATOR = 108,
  VKEY_SUBTRACT = 109, VKEY_DECIMAL = 110, VKEY_DIVIDE = 111, VKEY_F1 = 112,
  VKEY_F10 = 121, VKEY_F11 = 122, VKEY_F12 = 123, VKEY_NUMLOCK = 144, VKEY_SCROLL = 145,
};

}  // namespace korale
