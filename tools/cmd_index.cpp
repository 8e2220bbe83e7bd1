// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool commands of the channel index: `opml export` writes the whole
// index as an OPML document, which every other feed reader can import.
#include <cstdio>
#include <string>

#include "feeds/opml.h"
#include "index/channel_index.h"
#include "platform/paths.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "tools/commands.h"

int CommandOpml(const Arguments& args) {
  if (args.size() != 1 || args[0] != "export") {
    std::fprintf(stderr, "uso: parlume-tool opml export\n");
    return 2;
  }
  korale::RecordStartDirectory();
  parlume::SetIndexFilePath(parlume::ConfiguredIndexFilePath());
  korale::ProfileDocument index = parlume::ReadIndex();
  if (index.state != korale::FileState::Read) {
    std::fprintf(stderr, "parlume-tool: o índice %s não pode ser lido\n", parlume::indexFilePath.c_str());
    return 1;
  }
  std::vector<parlume::OpmlCategory> categories;
  for (const std::string& name : parlume::CategoryNames(index)) {
    parlume::OpmlCategory& category = categories.emplace_back();
    category.name = name;
    for (const parlume::TChannel& channel : parlume::CategoryChannels(index, name)) {
      category.channels.push_back({channel.name, channel.address});
    }
  }
  std::string document = parlume::WriteOpml(categories);
  std::fwrite(document.data(), 1, document.size(), stdout);
  return 0;
}
