// The channel index file. Categories are sections, channels are keys and feed
// addresses their values; the Windows profile rules apply (names compared
// without regard to case, blanks around them not part of them, order kept).
// Every change replaces the file atomically.
#include "index/channel_index.h"

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/menu.h"
#include "platform/platform.h"

namespace parlume {

std::string indexFilePath;

void SetIndexFilePath(const std::string& path) { indexFilePath = path; }

namespace {

constexpr size_t kCategoryRoom = 1000;
constexpr size_t kChannelRoom = 8000;
constexpr size_t kAddressRoom = 255;

}  // namespace

std::vector<std::string> FitNames(const std::vector<std::string>& names, size_t room) {
  std::vector<std::string> fitted;
  // The final zero byte takes one place; each name takes its length plus one.
  size_t left = room > 0 ? room - 1 : 0;
  for (const std::string& name : names) {
    if (left <= 1) break;
    if (name.size() + 1 <= left) {
      fitted.push_back(name);
      left -= name.size() + 1;
    } else {
      fitted.push_back(name.substr(0, left - 1));
      break;
    }
  }
  return fitted;
}

std::vector<std::string> ListCategories() {
  return FitNames(korale::ProfileSections(indexFilePath), kCategoryRoom);
}

std::vector<std::string> ListChannels(const std::string& category) {
  return FitNames(korale::ProfileKeys(indexFilePath, category), kChannelRoom);
}

std::string ChannelAddress(const std::string& category, const std::string& channel) {
  std::string address = korale::ProfileRead(indexFilePath, category, channel).value_or("");
  if (address.size() > kAddressRoom - 1) address.resize(kAddressRoom - 1);
  return address;
}

bool WriteChannel(const std::string& category, const std::string& channel, const std::string& address) {
  return korale::ProfileWrite(indexFilePath, category, channel, address);
}

bool RemoveChannel(const std::string& category, const std::string& channel) {
  return korale::ProfileDeleteKey(indexFilePath, category, channel);
}

bool AddCategory(const std::string& name) { return korale::ProfileAddSection(indexFilePath, name); }

std::string ChooseCategory(bool configure) {
  SpeakMessage(configure ? "PLSELSEC" : "PLSELNAV", 1);
  std::vector<std::string> names = ListCategories();
  korale::MenuCreate(1, korale::ConsoleRow(), 50, static_cast<int>(names.size()), 5);
  for (const std::string& name : names) korale::MenuAdd("", name);
  korale::MenuSort();
  int position = korale::MenuRun();
  if (position < 1 || position > static_cast<int>(names.size())) return "";
  // The prompt line above becomes the chosen name and " - ".
  korale::ConsoleGoTo(1, korale::ConsoleRow() - 1);
  korale::Write(names[position - 1] + " - ");
  korale::ConsoleClearToLineEnd();
  return names[position - 1];
}

}  // namespace parlume
