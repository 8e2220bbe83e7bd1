// SPDX-License-Identifier: GPL-3.0-or-later
// The channel index file. Categories are sections, channels are keys and feed
// addresses their values; the Windows profile rules apply (names compared
// without regard to case, blanks around them not part of them, order kept).
// Every category and channel the file holds is offered, however many. An
// index that is there but cannot be read is never written: the empty index
// read from it would replace everything the user had.
#include "index/channel_index.h"

#include <filesystem>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/menu.h"
#include "console/settings.h"
#include "platform/paths.h"

namespace parlume {

std::string indexFilePath;

void SetIndexFilePath(const std::string& path) { indexFilePath = path; }

std::string ConfiguredIndexFilePath() {
  std::string path = korale::ReadSetting("PARLUME", "DIRINDICE");
  return path.empty() ? korale::UserDirectory() + "/parlume.ini" : path;
}

namespace {

constexpr size_t kAddressRoom = 255;

// Taken when the program is loaded: a temporary file older than this cannot
// belong to a write of this run.
const std::filesystem::file_time_type processStart = std::filesystem::file_time_type::clock::now();

// The system's separators: a DIRINDICE written with backslashes on Windows.
std::filesystem::path Directory(const std::string& path) {
  std::filesystem::path parent = korale::FileSystemPath(path).parent_path();
  return parent.empty() ? "." : parent;
}

void RemoveLeftoverTemporaryFiles(const std::filesystem::path& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".korale-", 0) != 0 || !entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    auto written = entry.last_write_time(error);
    if (!error && written < processStart) std::filesystem::remove(entry.path(), error);
  }
}

std::string CutAddress(std::string address) {
  if (address.size() > kAddressRoom - 1) address.resize(kAddressRoom - 1);
  return address;
}

}  // namespace

bool PrepareIndexFile() {
  std::error_code error;
  std::filesystem::create_directories(korale::FileSystemPath(korale::UserDirectory()), error);
  RemoveLeftoverTemporaryFiles(Directory(indexFilePath));
  std::string bytes;
  if (korale::ReadFileBytes(indexFilePath, bytes) != korale::FileState::Missing) return false;
  // A dangling link or a missing directory is no place for a copy.
  if (!std::filesystem::is_directory(Directory(indexFilePath), error) ||
      std::filesystem::is_symlink(korale::FileSystemPath(indexFilePath), error)) {
    return false;
  }
  if (korale::ReadFileBytes(korale::KoraleRoot() + "/parlume.ini", bytes) != korale::FileState::Read) return false;
  return korale::CreateFileWhole(indexFilePath, bytes);
}

korale::ProfileDocument ReadIndex() { return korale::ProfileLoad(indexFilePath); }

IndexChange SaveIndex(const korale::ProfileDocument& index) {
  if (index.state == korale::FileState::Unreadable) return IndexChange::Unreadable;
  return korale::ProfileSave(indexFilePath, index) ? IndexChange::Kept : IndexChange::NotSaved;
}

std::vector<std::string> CategoryNames(const korale::ProfileDocument& index) {
  return korale::ProfileSectionNames(index);
}

std::vector<TChannel> CategoryChannels(const korale::ProfileDocument& index, const std::string& category) {
  std::vector<TChannel> channels;
  for (auto& [name, address] : korale::ProfileEntries(index, category)) {
    channels.push_back({std::move(name), CutAddress(std::move(address))});
  }
  return channels;
}

IndexChange SetChannel(korale::ProfileDocument& index, const std::string& category, const std::string& channel,
                       const std::string& address) {
  if (!CategoryNameStorable(category)) return IndexChange::BadCategory;
  if (!ChannelNameStorable(channel)) return IndexChange::BadChannel;
  return korale::ProfileSet(index, category, channel, address) ? IndexChange::Kept : IndexChange::BadChannel;
}

std::vector<std::string> ListCategories() { return CategoryNames(ReadIndex()); }

std::vector<std::string> ListChannels(const std::string& category) {
  std::vector<std::string> names;
  for (TChannel& channel : ReadCategory(category)) names.push_back(std::move(channel.name));
  return names;
}

std::vector<TChannel> ReadCategory(const std::string& category) { return CategoryChannels(ReadIndex(), category); }

std::string ChannelAddress(const std::string& category, const std::string& channel) {
  return CutAddress(korale::ProfileGet(ReadIndex(), category, channel).value_or(""));
}

IndexChange WriteChannel(const std::string& category, const std::string& channel, const std::string& address) {
  korale::ProfileDocument index = ReadIndex();
  if (index.state == korale::FileState::Unreadable) return IndexChange::Unreadable;
  IndexChange change = SetChannel(index, category, channel, address);
  return change == IndexChange::Kept ? SaveIndex(index) : change;
}

IndexChange RemoveChannel(const std::string& category, const std::string& channel) {
  korale::ProfileDocument index = ReadIndex();
  korale::ProfileDelete(index, category, channel);
  return SaveIndex(index);
}

IndexChange AddCategory(const std::string& name) {
  korale::ProfileDocument index = ReadIndex();
  if (index.state == korale::FileState::Unreadable) return IndexChange::Unreadable;
  if (!korale::ProfileAddSectionTo(index, name)) return IndexChange::BadCategory;
  return SaveIndex(index);
}

std::string TrimName(const std::string& name) {
  size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

bool CategoryNameStorable(const std::string& name) { return korale::ProfileSectionStorable(TrimName(name)); }

bool ChannelNameStorable(const std::string& name) { return korale::ProfileKeyStorable(name); }

bool ReportIndexChange(IndexChange change) {
  switch (change) {
    case IndexChange::Kept: return true;
    case IndexChange::Unreadable: SpeakMessage("PLINDLER", 2); break;
    case IndexChange::NotSaved: SpeakMessage("PLNAOGRV", 2); break;
    case IndexChange::BadCategory: SpeakMessage("PLNOMCAT", 2); break;
    case IndexChange::BadChannel: SpeakMessage("PLNOMITE", 2); break;
  }
  return false;
}

namespace {

// The category last chosen for reading, for the menu to open on it again.
std::string lastReadCategory;

}  // namespace

std::string ChooseCategory(bool configure) {
  korale::ProfileDocument index = ReadIndex();
  if (index.state == korale::FileState::Unreadable) {
    SpeakMessage("PLINDLER", 1);
    return "";
  }
  SpeakMessage(configure ? "PLSELSEC" : "PLSELNAV", 1);
  std::vector<std::string> names = CategoryNames(index);
  korale::MenuCreate(1, korale::ConsoleRow(), 50, static_cast<int>(names.size()), 5);
  int start = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    korale::MenuAdd("", names[i]);
    if (!configure && names[i] == lastReadCategory) start = static_cast<int>(i) + 1;
  }
  korale::MenuSort();
  int position = korale::MenuRun(start);
  if (position < 1 || position > static_cast<int>(names.size())) return "";
  if (!configure) lastReadCategory = names[position - 1];
  // The prompt line above becomes the chosen name and " - ".
  korale::ConsoleGoTo(1, korale::ConsoleRow() - 1);
  korale::Write(names[position - 1] + " - ");
  korale::ConsoleClearToLineEnd();
  return names[position - 1];
}

}  // namespace parlume
