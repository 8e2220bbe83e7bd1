// The channel index: categories of feed channels in one settings-format file
// at `indexFilePath`, read afresh by every operation.
#pragma once

#include <string>
#include <vector>

namespace parlume {

// Where the index lives; fixed once at start-up through SetIndexFilePath.
extern std::string indexFilePath;
void SetIndexFilePath(const std::string& path);

// Category names in file order, within the 1,000-byte room of the reading.
std::vector<std::string> ListCategories();
// Channel names of a category in file order, within 8,000 bytes; empty when the
// category does not exist.
std::vector<std::string> ListChannels(const std::string& category);
// The feed address, at most 254 characters; empty when absent.
std::string ChannelAddress(const std::string& category, const std::string& channel);
// The changes answer true when the file holds them. A failed write leaves the
// file as it was; so does a name that the file could not give back ("=" in a
// channel name, "]" in a category name, a line end).
bool WriteChannel(const std::string& category, const std::string& channel, const std::string& address);
// Deletes the channel; the category stays, even empty.
bool RemoveChannel(const std::string& category, const std::string& channel);
// Appends an empty category unless one of that name exists.
bool AddCategory(const std::string& name);

// Names as a fixed room holds them: each followed by a zero byte, one more zero
// at the end; names that do not fit are left out, the last one possibly cut.
std::vector<std::string> FitNames(const std::vector<std::string>& names, size_t room);

// The spoken category choice; empty when the user chose nothing.
std::string ChooseCategory(bool configure);

}  // namespace parlume
