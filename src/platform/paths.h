// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's files are: the user directory, the installation root,
// the start and temporary directories, the running executable.
#pragma once

#include <filesystem>
#include <string>

namespace korale {

// ${XDG_CONFIG_HOME:-$HOME/.config}/korale, where KORALE.INI and the index live
// (on Windows %APPDATA%\KORALE, or a portable copy's folder "dados").
std::string UserDirectory();
// ${XDG_STATE_HOME:-$HOME/.local/state}/korale, where what the program
// remembers between runs lives (not made here).
std::string StateDirectory();
// $KORALE_ROOT, else ../share/korale beside the executable.
std::string KoraleRoot();
// The current directory when the program started, without a trailing "/".
const std::string& StartDirectory();
void RecordStartDirectory();
std::string TemporaryDirectory();
// A file name as the user typed it, in UTF-8: "~" and "~/..." stand for the
// home directory, as in a shell; anything else is left as it is.
std::string UserPath(const std::string& typed);
// The running program's own file, or empty when the system cannot say.
std::string ExecutablePath();

// One of our paths (UTF-8) for the standard library's file functions, which
// on Windows would read a plain string in the ANSI code page ("João" would
// name another folder).
inline std::filesystem::path FileSystemPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace korale
