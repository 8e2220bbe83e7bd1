// SPDX-License-Identifier: GPL-3.0-or-later
// Where things live on Windows: the user directory is %APPDATA%\KORALE, the
// state directory %LOCALAPPDATA%\KORALE, the KORALE root share\korale beside
// the program's folder, as on Linux. A portable copy (a file "portatil.txt"
// beside the program) keeps both in the folder "dados" beside the program's
// folder instead, so that a copy on a pen drive carries its index, settings
// and memory with it and leaves nothing on the computer it ran on.
#include "platform/paths.h"

#include "platform/win32/windows_text.h"

namespace korale {

namespace {

std::string& StartDirectoryStorage() {
  static std::string directory;
  return directory;
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Looked for on every call, as the settings file is: cheap, and never stale.
std::string PortableDirectory() {
  std::string program = ExecutablePath();
  std::string folder = Parent(program);
  if (program.empty() || GetFileAttributesW(WidePath(folder + "\\portatil.txt").c_str()) == INVALID_FILE_ATTRIBUTES) {
    return "";
  }
  return Parent(folder) + "\\dados";
}

}  // namespace

std::string ExecutablePath() {
  wchar_t buffer[32768];
  DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  return n > 0 && n < 32768 ? NarrowPath(std::wstring(buffer, n)) : std::string();
}

// "~" is the user's profile folder, before "/" or "\\" as well.
std::string UserPath(const std::string& typed) {
  if (typed.empty() || typed[0] != '~' || (typed.size() > 1 && typed[1] != '/' && typed[1] != '\\')) return typed;
  std::string home = Environment(L"USERPROFILE");
  return home.empty() ? typed : home + typed.substr(1);
}

std::string UserDirectory() {
  if (std::string portable = PortableDirectory(); !portable.empty()) return portable;
  std::string appdata = Environment(L"APPDATA");
  return (appdata.empty() ? std::string(".") : appdata) + "\\KORALE";
}

// Local, not roaming: what the program remembers of the news belongs to
// this computer.
std::string StateDirectory() {
  if (std::string portable = PortableDirectory(); !portable.empty()) return portable;
  std::string local = Environment(L"LOCALAPPDATA");
  return (local.empty() ? UserDirectory() : local + "\\KORALE");
}

std::string KoraleRoot() {
  std::string root = Environment(L"KORALE_ROOT");
  if (!root.empty()) return root;
  return Parent(Parent(ExecutablePath())) + "\\share\\korale";
}

void RecordStartDirectory() {
  wchar_t buffer[32768];
  DWORD n = GetCurrentDirectoryW(32768, buffer);
  std::string dir = n > 0 && n < 32768 ? NarrowPath(std::wstring(buffer, n)) : ".";
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  StartDirectoryStorage() = dir;
}

const std::string& StartDirectory() {
  if (StartDirectoryStorage().empty()) RecordStartDirectory();
  return StartDirectoryStorage();
}

std::string TemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  std::string dir = n > 0 ? NarrowPath(std::wstring(buffer, n)) : ".";
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace korale
