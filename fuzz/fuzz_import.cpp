// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any bytes as a whole changes file, imported into a small index
// in a private directory (never the user's own), answering No to changing
// existing channels when the input's length is even and Yes when it is odd.
// Beside not crashing: the import only adds and changes, so every channel the
// index held before is still there, and the index still reads within its rooms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_console.h"
#include "index/changes_import.h"
#include "index/channel_index.h"
#include "platform/text_conversion.h"

namespace {

const char kIndex[] = "[Esportes]\r\nGlobo=http://globo\r\nVazio=\r\n[Not\xED" "cias]\r\nFolha=http://folha\r\n";

using Channels = std::vector<std::pair<std::string, std::string>>;

Channels ListAll() {
  Channels all;
  for (const std::string& category : parlume::ListCategories()) {
    for (const std::string& channel : parlume::ListChannels(category)) {
      if (parlume::ChannelAddress(category, channel).size() > 254) __builtin_trap();
      all.emplace_back(category, channel);
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::StartQuietSpeech();
  parlume::SetIndexFilePath(fuzz_support::FuzzRoot() + "/parlume.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::WriteBytes(parlume::indexFilePath, std::string_view(kIndex, sizeof kIndex - 1));
  fuzz_support::WriteBytes(fuzz_support::FuzzRoot() + "/c.txt",
                           std::string_view(reinterpret_cast<const char*>(data), size));
  static const Channels before = ListAll();
  korale::HeadlessSetScript(size % 2 ? "c.txt<ENTER>S" : "c.txt<ENTER>n");
  try {
    parlume::ImportChanges();
  } catch (const fuzz_support::ProgramEnded&) {
    fuzz_support::ReopenConsole();
  }
  Channels after = ListAll();
  for (const auto& channel : before) {
    bool kept = false;
    for (const auto& now : after) kept = kept || (korale::FoldCase(now.first) == korale::FoldCase(channel.first) &&
                                                  korale::FoldCase(now.second) == korale::FoldCase(channel.second));
    if (!kept) __builtin_trap();
  }
  return 0;
}
