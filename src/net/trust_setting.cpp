// SPDX-License-Identifier: GPL-3.0-or-later
// The setting of the trusted authorities, shared by the TLS layer of each
// system: what it names is read here, what it holds is the layer's.
#include "net/trust_setting.h"

#include <atomic>
#include <filesystem>

#include "console/settings.h"
#include "platform/text_conversion.h"

namespace parlume {

namespace {

enum TrustProblem { None, Unsaid, Said };
std::atomic<int> trustProblem{None};

}  // namespace

std::optional<std::vector<std::string>> ConfiguredAuthorityFiles() {
  std::string setting = korale::ReadSetting("KORALE", "CERTIFICADOS");
  if (setting.empty()) return std::nullopt;
  std::string utf8 = korale::Cp1252ToUtf8(setting);
  std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
  std::vector<std::string> files;
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    files.push_back(utf8);
    return files;
  }
  // A folder is read file by file, so its certificates need no hashed names.
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (!entry.is_regular_file(error)) continue;
    std::u8string name = entry.path().u8string();
    files.emplace_back(name.begin(), name.end());
  }
  return files;
}

void NoteTrustSettingUnusable() {
  int none = None;
  trustProblem.compare_exchange_strong(none, Unsaid);
}

bool TakeTrustSettingProblem() {
  int unsaid = Unsaid;
  return trustProblem.compare_exchange_strong(unsaid, Said);
}

}  // namespace parlume
