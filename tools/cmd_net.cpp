// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool commands of the network subsystem: `get` fetches an address as
// feed loading does, `url` shows how an address is split, `discover` lists the
// feeds a web page announces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feed_discovery.h"
#include "net/http_client.h"
#include "net/url.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "tools/commands.h"

namespace {

// Where the run of plain ASCII from `at` ends, eight bytes at a time.
size_t AsciiRunEnd(const std::string& text, size_t at) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  while (at + 8 <= text.size()) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (word & kHighBits) break;
    at += 8;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 128) ++at;
  return at;
}

// The body in UTF-8: runs of plain ASCII go out as they are, and only the
// bytes above 127 pass through the conversion.
void WriteUtf8(const std::string& cp1252) {
  size_t start = 0;
  while (start < cp1252.size()) {
    size_t end = AsciiRunEnd(cp1252, start);
    std::fwrite(cp1252.data() + start, 1, end - start, stdout);
    size_t high = end;
    while (high < cp1252.size() && static_cast<unsigned char>(cp1252[high]) >= 128) ++high;
    if (high > end) {
      std::string converted = korale::Cp1252ToUtf8(std::string_view(cp1252).substr(end, high - end));
      std::fwrite(converted.data(), 1, converted.size(), stdout);
    }
    start = high;
  }
}

}  // namespace

int CommandGet(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: parlume-tool get ADDRESS\n");
    return 2;
  }
  // The request's waits run the console: keep it off the user's terminal.
  setenv("KORALE_VIEW", "headless", 1);
  korale::RecordStartDirectory();
  parlume::HttpResult result = parlume::HttpGet(korale::Utf8ToCp1252(args[0]));
  if (!result.reason.empty()) std::fprintf(stderr, "parlume-tool: %s\n", result.reason.c_str());
  std::printf("status: %d\n", result.status);
  WriteUtf8(result.body);
  return result.status == -1 ? 1 : 0;
}

int CommandUrl(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: parlume-tool url ADDRESS\n");
    return 2;
  }
  parlume::UrlParts parts = parlume::SplitUrl(korale::Utf8ToCp1252(args[0]));
  std::printf("scheme: %s\nhost: %s\nport: %d\npath: %s\nfragment: %s\n",
              korale::Cp1252ToUtf8(parts.scheme).c_str(), korale::Cp1252ToUtf8(parts.host).c_str(),
              parts.port, korale::Cp1252ToUtf8(parts.path).c_str(),
              korale::Cp1252ToUtf8(parts.fragment).c_str());
  return 0;
}

int CommandDiscover(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: parlume-tool discover ADDRESS\n");
    return 2;
  }
  setenv("KORALE_VIEW", "headless", 1);
  korale::RecordStartDirectory();
  std::string address = korale::Utf8ToCp1252(args[0]);
  parlume::HttpResult result = parlume::HttpGet(address);
  if (result.status != 200) {
    std::fprintf(stderr, "parlume-tool: %s answered with status %d\n", args[0].c_str(), result.status);
    return 1;
  }
  std::vector<std::string> feeds = parlume::AnnouncedFeeds(result.body, address);
  for (const std::string& feed : feeds) std::printf("%s\n", korale::Cp1252ToUtf8(feed).c_str());
  return feeds.empty() ? 1 : 0;
}
