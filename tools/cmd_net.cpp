// parlume-tool commands of the network subsystem: `get` fetches an address as
// feed loading does, `url` shows how an address is split.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/http_client.h"
#include "net/url.h"
#include "platform/platform.h"
#include "tools/commands.h"

int CommandGet(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: parlume-tool get ADDRESS\n");
    return 2;
  }
  // The request's waits run the console: keep it off the user's terminal.
  setenv("KORALE_VIEW", "headless", 1);
  korale::RecordStartDirectory();
  parlume::HttpResult result = parlume::HttpGet(korale::Utf8ToCp1252(args[0]));
  std::printf("status: %d\n", result.status);
  std::string body = korale::Cp1252ToUtf8(result.body);
  std::fwrite(body.data(), 1, body.size(), stdout);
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
