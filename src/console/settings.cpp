// SPDX-License-Identifier: GPL-3.0-or-later
// Settings lookup. The file is looked for anew on every lookup: the user
// directory's KORALE.INI when it exists, else the one in the start directory.
// A value may name directories relative to the installation with "@".
#include "console/settings.h"

#include "platform/paths.h"
#include "platform/files.h"
#include "platform/profile.h"

#include <algorithm>
#include <filesystem>

namespace korale {

namespace {

constexpr size_t kValueRoom = 255;  // 254 characters and the terminator

std::string ReadRaw(const std::string& file, std::string_view section, std::string_view key) {
  std::string value = ProfileRead(file, section, key).value_or("");
  if (value.size() > kValueRoom - 1) value.resize(kValueRoom - 1);
  return value;
}

std::string ProgramDirectory(const std::string& file) {
  std::string dir = ReadRaw(file, "KORALE", "PGMKORALE");
  if (dir.empty() || dir[0] == '@') return StartDirectory();
  return dir;
}

}  // namespace

std::string SettingsFilePath() {
  std::string user = UserDirectory() + "/KORALE.INI";
  if (FileExists(user)) return user;
  return StartDirectory() + "/KORALE.INI";
}

bool PrepareUserSettings() {
  std::string user = UserDirectory() + "/KORALE.INI";
  if (FileExists(user) || FileExists(StartDirectory() + "/KORALE.INI")) return false;
  std::string bytes;
  if (ReadFileBytes(KoraleRoot() + "/KORALE.INI", bytes) != FileState::Read) return false;
  std::error_code error;
  std::filesystem::create_directories(FileSystemPath(UserDirectory()), error);
  return CreateFileWhole(user, bytes);
}

std::string ReadSetting(std::string_view section, std::string_view key) {
  std::string file = SettingsFilePath();
  std::string value = ReadRaw(file, section.empty() ? "KORALE" : section, key);
  // Expand left to right; inserted text is never examined again, so a program
  // directory holding "@" cannot make this endless. "@\" is accepted beside "@/".
  std::string done;
  std::string rest = value;
  std::string program;
  auto program_dir = [&]() -> const std::string& {
    if (program.empty()) program = ProgramDirectory(file);
    return program;
  };
  if (!rest.empty() && rest[0] == '@') {
    done = program_dir();
    rest.erase(0, 1);
  }
  while (!rest.empty()) {
    size_t slash = rest.find("@/");
    size_t back = rest.find("@\\");
    size_t at = std::min(slash, back);
    if (at == std::string::npos) break;
    done += rest.substr(0, at);
    done += program_dir();
    rest.erase(0, at + 1);
  }
  return done + rest;
}

std::string ReadUserSetting(std::string_view section, std::string_view key,
                            std::string_view default_value, size_t room) {
  std::optional<std::string> value = ProfileRead(UserDirectory() + "/KORALE.INI", section, key);
  std::string result = value ? *value : std::string(default_value);
  if (room > 0 && result.size() > room - 1) result.resize(room - 1);
  return result;
}

int SettingNumber(std::string_view text, int fallback) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > 2147483647LL) n = 2147483647LL;
  }
  return static_cast<int>(negative ? -n : n);
}

}  // namespace korale
