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

#include "catalogue/messages.h"
#include "feeds/feed_discovery.h"
#include "feeds/feed_encoding.h"
#include "net/http_client.h"
#include "net/trust_setting.h"
#include "net/url.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "tools/commands.h"

namespace {

// Where the run of plain ASCII from `at` ends, eight bytes at a time.
size_t AsciiRunEnd(std::string_view text, size_t at) {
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

// Whether the text is valid UTF-8: each stretch of bytes above 127 holds
// whole sequences, as a sequence never contains an ASCII byte.
bool ValidUtf8(std::string_view text) {
  size_t at = 0;
  while ((at = AsciiRunEnd(text, at)) < text.size()) {
    size_t high = at;
    while (high < text.size() && static_cast<unsigned char>(text[high]) >= 128) ++high;
    if (!korale::IsUtf8(text.substr(at, high - at))) return false;
    at = high;
  }
  return true;
}

// Windows-1252 text in UTF-8: runs of plain ASCII go out as they are, and
// only the bytes above 127 pass through the conversion.
void WriteCp1252AsUtf8(std::string_view cp1252) {
  size_t start = 0;
  while (start < cp1252.size()) {
    size_t end = AsciiRunEnd(cp1252, start);
    std::fwrite(cp1252.data() + start, 1, end - start, stdout);
    size_t high = end;
    while (high < cp1252.size() && static_cast<unsigned char>(cp1252[high]) >= 128) ++high;
    if (high > end) {
      std::string converted = korale::Cp1252ToUtf8(cp1252.substr(end, high - end));
      std::fwrite(converted.data(), 1, converted.size(), stdout);
    }
    start = high;
  }
}

// A body in UTF-8 whatever it came in: UTF-8 as it is, UTF-16 decoded, and
// anything else read as Windows-1252, the program's own code page.
void WriteBody(std::string body) {
  if (parlume::IsUtf16Document(body)) body = parlume::DecodeUtf16Document(std::move(body));
  if (ValidUtf8(body)) std::fwrite(body.data(), 1, body.size(), stdout);
  else WriteCp1252AsUtf8(body);
}

// Why a request failed, in the user's words.
std::string FailureText(const parlume::HttpResult& result, const std::string& address) {
  switch (result.failure) {
    case parlume::HttpFailure::NameNotFound: return "o nome do servidor não existe: " + address;
    case parlume::HttpFailure::NoNetwork: return "a rede não alcança " + address;
    case parlume::HttpFailure::Refused: return "o servidor recusou a conexão: " + address;
    case parlume::HttpFailure::NoConnection: return "não foi possível conectar a " + address;
    case parlume::HttpFailure::Certificate: return "o certificado do servidor foi recusado (" + result.reason + ")";
    case parlume::HttpFailure::TimedOut: return "o servidor não respondeu a tempo";
    case parlume::HttpFailure::Cancelled: return "pedido cancelado";
    case parlume::HttpFailure::BrokenAnswer: return "a resposta de " + address + " veio quebrada ou incompleta";
    case parlume::HttpFailure::TooLarge: return "a resposta de " + address + " é grande demais";
    case parlume::HttpFailure::None: break;
  }
  return result.status == -1 ? "nenhuma resposta utilizável de " + address : "";
}

}  // namespace

int CommandGet(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: parlume-tool get ENDEREÇO\n");
    return 2;
  }
  // The request's waits run the console: keep it off the user's terminal.
  SetVariable("KORALE_VIEW", "headless");
  korale::RecordStartDirectory();
  parlume::HttpResult result = parlume::HttpGet(korale::Utf8ToCp1252(args[0]));
  if (parlume::TakeTrustSettingProblem()) {
    std::fprintf(stderr, "parlume-tool: %s\n", korale::Cp1252ToUtf8(parlume::MessageText("PLCERSIS")).c_str());
  }
  if (std::string failure = FailureText(result, args[0]); !failure.empty()) {
    std::fprintf(stderr, "parlume-tool: %s\n", failure.c_str());
  }
  std::printf("status: %d\n", result.status);
  WriteBody(std::move(result.body));
  return result.status == -1 ? 1 : 0;
}

int CommandUrl(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: parlume-tool url ENDEREÇO\n");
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
    std::fprintf(stderr, "uso: parlume-tool discover ENDEREÇO\n");
    return 2;
  }
  SetVariable("KORALE_VIEW", "headless");
  korale::RecordStartDirectory();
  std::string address = korale::Utf8ToCp1252(args[0]);
  parlume::HttpResult result = parlume::HttpGet(address);
  if (result.status != 200) {
    std::string failure = FailureText(result, args[0]);
    if (failure.empty()) failure = args[0] + " respondeu com o código " + std::to_string(result.status);
    std::fprintf(stderr, "parlume-tool: %s\n", failure.c_str());
    return 1;
  }
  std::vector<std::string> feeds = parlume::AnnouncedFeeds(result.body, address);
  for (const std::string& feed : feeds) std::printf("%s\n", korale::Cp1252ToUtf8(feed).c_str());
  return feeds.empty() ? 1 : 0;
}
