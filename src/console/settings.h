// SPDX-License-Identifier: GPL-3.0-or-later
// The environment's settings file KORALE.INI: where it is found, and the
// lookup of one value with the "@" marker expanded.
#pragma once

#include <string>
#include <string_view>

namespace korale {

// The first place of KORALE.INI (the user directory), then the start directory.
std::string SettingsFilePath();

// A new user's first start: with no KORALE.INI in the user directory nor in
// the start directory, the installation's starter settings (KORALE.INI in
// the KORALE root) are copied to the user directory. An existing file is
// never touched. True when the copy was made.
bool PrepareUserSettings();

// The value of a key, at most 254 characters, with "@" expanded into the
// program directory; empty when absent. An empty section means KORALE.
std::string ReadSetting(std::string_view section, std::string_view key);

// A direct read of KORALE.INI in the user directory only, without expansion:
// the default when the key is missing, the value (cut to room - 1) when present.
std::string ReadUserSetting(std::string_view section, std::string_view key,
                            std::string_view default_value, size_t room = 255);

// The leading decimal number of a text after leading blanks, as settings read
// numbers; `fallback` when there are no digits.
int SettingNumber(std::string_view text, int fallback);

}  // namespace korale
