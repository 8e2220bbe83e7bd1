// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any bytes as the channel index file, and each of their lines as
// a line of a changes file. Beside not crashing, addresses must keep to their
// room, and a channel written into the first category must read back without
// changing what any other category holds.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "index/changes_import.h"
#include "index/channel_index.h"
#include "platform/text_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::string path = "/tmp/fuzz-index-" + std::to_string(getpid()) + ".ini";
  parlume::indexFilePath = path;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  std::vector<std::string> categories = parlume::ListCategories();
  std::vector<std::vector<std::string>> channels;
  for (const std::string& category : categories) {
    channels.push_back(parlume::ListChannels(category));
    for (const std::string& channel : channels.back()) {
      if (parlume::ChannelAddress(category, channel).size() > 254) __builtin_trap();
    }
  }
  if (!categories.empty() && parlume::WriteChannel(categories[0], "fuzz", "v") == parlume::IndexChange::Kept) {
    if (parlume::ChannelAddress(categories[0], "fuzz") != "v") __builtin_trap();
    for (size_t i = 1; i < categories.size(); ++i) {
      if (korale::FoldCase(categories[i]) == korale::FoldCase(categories[0])) continue;
      if (parlume::ListChannels(categories[i]) != channels[i]) __builtin_trap();
    }
  }

  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    parlume::ChangeLine change = parlume::ClassifyChangeLine(line);
    if (change.kind == parlume::ChangeLine::Category && change.name.size() + 2 != std::max<size_t>(line.size(), 2)) {
      __builtin_trap();
    }
    if (change.kind == parlume::ChangeLine::Entry && change.name.size() + 1 + change.address.size() != line.size()) {
      __builtin_trap();
    }
  }
  return 0;
}
