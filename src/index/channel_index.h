// SPDX-License-Identifier: GPL-3.0-or-later
// The channel index: categories of feed channels in one settings-format file
// at `indexFilePath`. An operation reads the file once, changes it in memory
// and writes it once.
#pragma once

#include <string>
#include <vector>

#include "platform/profile.h"

namespace parlume {

// Where the index lives; fixed once at start-up through SetIndexFilePath.
extern std::string indexFilePath;
void SetIndexFilePath(const std::string& path);
// The index the settings name (PARLUME, DIRINDICE), else parlume.ini in the
// user directory.
std::string ConfiguredIndexFilePath();

// First start: makes the user directory, removes temporary files that an
// interrupted write left in the index's directory, and copies the starter index
// of the installation when there is no index. True when the starter was copied.
bool PrepareIndexFile();

struct TChannel {
  std::string name;
  std::string address;  // at most 254 characters
};

// What became of a change of the index.
enum class IndexChange {
  Kept,
  Unreadable,   // the index is there but could not be read: nothing written
  NotSaved,     // read-only, full disk, no directory: the file is as it was
  BadCategory,  // a category name the file cannot hold
  BadChannel,   // a channel name (or address) the file cannot hold
};

// The whole index, read once; its state tells a missing file from an unreadable one.
korale::ProfileDocument ReadIndex();
IndexChange SaveIndex(const korale::ProfileDocument& index);
std::vector<std::string> CategoryNames(const korale::ProfileDocument& index);
std::vector<TChannel> CategoryChannels(const korale::ProfileDocument& index, const std::string& category);
// In memory only; Kept, BadCategory or BadChannel.
IndexChange SetChannel(korale::ProfileDocument& index, const std::string& category, const std::string& channel,
                       const std::string& address);

// Each of these reads the file once.
std::vector<std::string> ListCategories();
// Channel names of a category in file order; empty when it does not exist.
std::vector<std::string> ListChannels(const std::string& category);
std::vector<TChannel> ReadCategory(const std::string& category);
// The feed address, at most 254 characters; empty when absent.
std::string ChannelAddress(const std::string& category, const std::string& channel);

// Each of these reads the file once and writes it once. Names are taken
// without the blanks around them.
IndexChange WriteChannel(const std::string& category, const std::string& channel, const std::string& address);
// Deletes the channel; the category stays, even empty.
IndexChange RemoveChannel(const std::string& category, const std::string& channel);
// Appends an empty category unless one of that name exists.
IndexChange AddCategory(const std::string& name);

// A typed name without the blanks around it.
std::string TrimName(const std::string& name);
bool CategoryNameStorable(const std::string& name);
bool ChannelNameStorable(const std::string& name);

// Speaks why a change was not kept, with two line ends; true when it was kept.
bool ReportIndexChange(IndexChange change);

// The spoken category choice; empty when the user chose nothing.
std::string ChooseCategory(bool configure);

}  // namespace parlume
